// The pinned-messages bar and the reply panel drawn offscreen and driven by
// real clicks. The bar is bound to a real chat's pinned list, fed by hub
// events, as the chat pane binds it.
#include "support/driving_ui.h"
#include "support/test_http_server.h"
#include "theme.h"
#include "unit/chat_test_support.h"
#include "widgets/message/round_image.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Runs two data-driven tests against small QML scenes built from strings, finding items by object
// name and comparing their text, visibility and size. Each test first publishes a context property
// (`chat` or `reply`) on the shared engine and only then calls `load()`, because the scene's
// bindings read that name while it is created. `load()` keeps the window in `m_window` and returns
// the item named "subject", which the helpers then search and click. Animated or asynchronous
// results are polled with the QTRY macros. The window has to be destroyed before the objects it is
// bound to.
Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace chat_test;

namespace {

using ui_driving::findAll;
using ui_driving::findOne;

// An item is on screen when it and all its ancestors are visible.
bool shown(const QQuickItem *item)
{
    return ui_driving::onScreen(item);
}

// The visible delegates of the expanded list, top to bottom.
QList<QQuickItem *> listRows(QQuickItem *bar)
{
    QList<QQuickItem *> rows;
    for (QQuickItem *row : findAll(bar, u"pinnedRow"_s)) {
        if (shown(row))
            rows.append(row);
    }
    // Item tree order need not match visual order, so rows are sorted by `y`. That is relative to
    // the parent, so the order holds for rows sharing one.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return rows;
}

// The bar's height animates: clicks wait until it has reached its content's
// (once the content has been laid out anew).
bool settled(QQuickItem *bar)
{
    const QQuickItem *lines = findOne(bar, u"pinnedLines"_s);
    // The bar is one unit taller than its content: an implicit height of 48 settles at 49. A
    // missing `pinnedLines` item counts as not settled.
    return lines && qFuzzyCompare(bar->height(), lines->implicitHeight() + 1);
}

QString textOf(QQuickItem *root, const char *name)
{
    QQuickItem *item = findOne(root, QString::fromLatin1(name));
    // A missing item yields a marker text instead of a null dereference, so the failed comparison
    // names the item that was not found.
    return item ? item->property("text").toString() : u"<missing %1>"_s.arg(QLatin1StringView(name));
}

} // namespace

// Records each jump the bar reports and whether it was still expanded then.
class JumpProbe : public QObject
{
    Q_OBJECT
public:
    explicit JumpProbe(QObject *bar)
        : m_bar(bar)
    { }
    // `ids` and `expandedThen` grow together: entry i of both belongs to the same signal.
    QStringList ids;
    QList<bool> expandedThen;
public Q_SLOTS:
    // Probe and bar live in one thread, so the default connection runs this slot inside the emit.
    // It therefore reads `expanded` as it was at the moment of the jump, not afterwards.
    void seen(const QString &messageId)
    {
        ids.append(messageId);
        expandedThen.append(m_bar->property("expanded").toBool());
    }

private:
    // Not owned. The probe is declared after the bar's window guard in the test, so it is
    // destroyed before the bar.
    QObject *m_bar;
};

class TestMessageStrips : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    std::unique_ptr<QQuickWindow> m_window;

    // Returns null on failure instead of asserting, so callers must check the result before using
    // it.
    QQuickItem *load(const QByteArray &qml)
    {
        QQmlComponent component(m_engine);
        // The QML comes from memory; the URL only serves as the base for relative addresses and as
        // the name in error messages.
        component.setData(qml, QUrl(u"file:///scene.qml"_s));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return nullptr;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window)
            return nullptr;
        m_window->show();
        if (!QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window.get())))
            return nullptr;
        return findOne(m_window->contentItem(), u"subject"_s);
    }
    void click(QQuickItem *target) { ui_driving::click(m_window.get(), target); }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::loadFonts();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
    }
    void cleanup()
    {
        // The engine outlives each test, so the window goes first and no live binding sees `chat`
        // turn null. Clearing the name keeps the next row from finding the previous chat.
        m_window.reset();
        m_engine->rootContext()->setContextProperty(u"chat"_s, nullptr);
    }

    void pinnedBar_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("open conversation") << false;
        QTest::newRow("locked conversation") << true;
    }
    void pinnedBar()
    {
        QFETCH(bool, locked);
        Fixture f(locked);
        f.history.add(0, 4);
        MessageDto picture = f.history.messages[2];
        picture.type = MessageType::image;
        // The caption is set to show that it is not used: the bar's preview for this message is
        // expected to be "Hình ảnh".
        picture.content = u"chú thích ảnh"_s;
        picture.attachments = {{u"a1"_s, u"anh.png"_s, u"image/png"_s, u"/files/a1"_s, 2048}};
        picture.imageUrl = u"/files/a1"_s;
        f.history.messages[2] = picture;
        // The line break checks that the preview stays on one line: "3 giờ\nphòng 2" must appear
        // as "3 giờ phòng 2".
        f.history.messages[4].content = u"Họp lúc 3 giờ\nphòng 2"_s;
        Chat chat(f);
        chat.settle();
        const auto &m = f.history.messages;
        // The order sent is the order shown: m4 becomes the collapsed summary, and the expanded
        // rows are m4, m2, m0.
        Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {m[4], m[2], m[0]}});
        m_engine->rootContext()->setContextProperty(u"chat"_s, chat.vm.get());

        QQuickItem *bar = load(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 480; height: 400
                PinnedMessagesBar {
                    objectName: "subject"
                    width: parent.width
                    model: chat.timeline.pinnedModel
                    canUnpin: !chat.isLocked
                    onUnpin: id => chat.actions.togglePin(id)
                }
            })");
        QVERIFY(bar);
        // The window goes before the chat it is bound to.
        const auto closeWindow = qScopeGuard([this] { m_window.reset(); });
        JumpProbe jumps(bar);
        // The signal is declared in QML, so there is no C++ member to point to and the string form
        // is needed. A wrong signature only fails at run time, hence the check on the connection.
        QVERIFY(connect(bar, SIGNAL(jump(QString)), &jumps, SLOT(seen(QString))));

        // Collapsed: the first message under the counted title, no unpin button.
        QQuickItem *summary = findOne(bar, u"pinnedSummary"_s);
        QVERIFY(shown(summary));
        QCOMPARE(textOf(summary, "pinnedTitle"), u"Tin nhắn đã ghim (3)"_s);
        QCOMPARE(textOf(summary, "pinnedPreview"), u"Người u2: Họp lúc 3 giờ phòng 2"_s);
        QVERIFY(!shown(findOne(summary, u"unpinButton"_s)));
        QVERIFY(listRows(bar).isEmpty());
        QCOMPARE(textOf(bar, "pinnedToggleText"), u"Xem tất cả"_s);
        QTRY_VERIFY(settled(bar));
        // Taken only once the animation has ended, because the height after collapsing again is
        // compared with it.
        const qreal collapsedHeight = bar->height();

        // "Xem tất cả": three rows without titles, with unpin buttons unless locked.
        click(findOne(bar, u"pinnedToggle"_s));
        QTRY_COMPARE(listRows(bar).size(), 3);
        QVERIFY(!shown(summary));
        QCOMPARE(textOf(bar, "pinnedToggleText"), u"Thu gọn"_s);
        // Comes before `settled()`, which could still hold at the old height if the content had
        // not yet been laid out anew.
        QTRY_VERIFY(bar->height() > collapsedHeight);
        QTRY_VERIFY(settled(bar));
        const QList<QQuickItem *> rows = listRows(bar);
        const QStringList previews {
            u"Người u2: Họp lúc 3 giờ phòng 2"_s, u"Người u2: Hình ảnh"_s, u"Người u2: tin m0"_s};
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(textOf(rows[i], "pinnedPreview"), previews[i]);
            QVERIFY(!shown(findOne(rows[i], u"pinnedTitle"_s)));
            QCOMPARE(shown(findOne(rows[i], u"unpinButton"_s)), !locked);
        }

        if (!locked) {
            // Unpinning asks the server and does not jump.
            click(findOne(rows[1], u"unpinButton"_s));
            // Comparing the whole list also proves that the click sent exactly one request.
            QTRY_COMPARE(f.sent(u"UnpinMessage"_s), QStringList {u"UnpinMessage m2 c1"_s});
            QVERIFY(jumps.ids.isEmpty());
            QVERIFY(bar->property("expanded").toBool());
        }

        // A row click collapses the bar, then reports the jump to that message.
        click(findOne(rows[2], u"pinnedPreview"_s));
        QTRY_COMPARE(jumps.ids, QStringList {u"m0"_s});
        // False means the bar had already collapsed when it emitted the jump.
        QCOMPARE(jumps.expandedThen, QList<bool> {false});
        QTRY_VERIFY(listRows(bar).isEmpty());
        QVERIFY(shown(summary));
        QTRY_COMPARE(bar->height(), collapsedHeight);

        // The flag survives a change of the list; with one message left the
        // bar has no count, no toggle line and no list, expanded or not.
        click(findOne(bar, u"pinnedToggle"_s));
        QTRY_COMPARE(listRows(bar).size(), 3);
        Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {m[4], m[0]}});
        QTRY_COMPARE(listRows(bar).size(), 2);
        Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {m[0]}});
        QTRY_VERIFY(shown(summary));
        // `expanded` stays true with one message left, yet the summary is shown: the
        // single-message layout overrides the flag without resetting it.
        QVERIFY(bar->property("expanded").toBool());
        QVERIFY(listRows(bar).isEmpty());
        QCOMPARE(textOf(summary, "pinnedTitle"), u"Tin nhắn đã ghim"_s);
        QCOMPARE(textOf(summary, "pinnedPreview"), u"Người u2: tin m0"_s);
        QVERIFY(!shown(findOne(bar, u"pinnedToggle"_s)));
        QVERIFY(!shown(findOne(summary, u"unpinButton"_s)));
    }

    void replyPanel_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("text");
        // Non-empty content is shown as it is, with or without a picture. Empty content falls back
        // to "Hình ảnh" when there is an image address and to "File đính kèm" when there is none.
        QTest::newRow("text") << u"Gửi mình bản hợp đồng nhé"_s << false << u"Gửi mình bản hợp đồng nhé"_s;
        QTest::newRow("image without text") << QString() << true << u"Hình ảnh"_s;
        QTest::newRow("image with a caption") << u"ảnh chụp"_s << true << u"ảnh chụp"_s;
        QTest::newRow("file without text") << QString() << false << u"File đính kèm"_s;
    }
    void replyPanel()
    {
        QFETCH(QString, content);
        QFETCH(bool, withImage);
        QFETCH(QString, text);
        // The picture comes from the server, as every picture does.
        TestHttpServer server;
        QVERIFY(server.listen());
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        // Registered before the panel loads, since the thumbnail may request the picture as soon
        // as its address is bound.
        server.on("GET", u"/p.png"_s, TestReply {200, png, "image/png", {}});
        m_engine->rootContext()->setContextProperty(u"reply"_s,
            QVariantMap {{u"content"_s, content},
                {u"imageUrl"_s,
                    withImage ? server.baseUrl().resolved(QUrl(u"p.png"_s)).toString() : QString()}});

        QQuickItem *panel = load(R"(
            import QtQuick
            import VeskChat
            Window {
                width: 480; height: 100
                ReplyPanel {
                    objectName: "subject"
                    width: parent.width
                    senderName: "Trần Thị Lan"
                    content: reply.content
                    imageUrl: reply.imageUrl
                }
            })");
        QVERIFY(panel);
        QCOMPARE(textOf(panel, "replyText"), text);
        QQuickItem *thumbnail = findOne(panel, u"replyThumbnail"_s);
        // Visibility follows from the address alone and is checked at once; the picture itself
        // arrives over HTTP, so its Ready status is polled.
        QCOMPARE(shown(thumbnail), withImage);
        if (withImage)
            QTRY_COMPARE(thumbnail->property("status").toInt(), int(RoundImage::Ready));

        QQuickItem *close = findOne(panel, u"replyCloseButton"_s);
        // The button must offer at least a 32 by 32 area to click.
        QVERIFY(close && close->width() >= 32 && close->height() >= 32);
        QSignalSpy closed(panel, SIGNAL(closeRequested()));
        click(close);
        QCOMPARE(closed.size(), 1);
    }
};

// The Q_OBJECT classes are defined in this .cpp, so the moc file has to be included after them.
QTEST_MAIN(TestMessageStrips)
#include "tst_message_strips.moc"
