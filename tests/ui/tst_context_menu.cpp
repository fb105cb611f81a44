// The right-click menu drawn offscreen and driven by real mouse input: where
// it opens, what moves and closes it, and an entry running its message flow.
#include "support/driving_ui.h"
#include "theme.h"
#include "unit/chat_test_support.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/message/message_actions.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// The visible items of that name, in tree order.
QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &name)
{
    return ui_driving::findAll(root, name, ui_driving::Which::Visible);
}

// A region over a column of three message rows (Alice's text, another
// user's text, a deleted message) and, beside it, a row outside any region.
const char *const kScene = R"(
    import QtQuick
    import VeskChat
    Window {
        width: 800; height: 600
        ContextMenuRegion {
            objectName: "region"
            x: 40; y: 30; width: 600; height: 400
            dialogs: testDialogs
            onTriggered: (itemId, key) => testActions.trigger(itemId, key)
            Column {
                ContextMenuTarget {
                    objectName: "mine"; width: 500; height: 60
                    itemsBuilder: () => testActions.menu("m1")
                    key: "m1"
                }
                ContextMenuTarget {
                    objectName: "theirs"; width: 500; height: 60
                    itemsBuilder: () => testActions.menu("m2")
                    key: "m2"
                }
                ContextMenuTarget {
                    objectName: "deleted"; width: 500; height: 60
                    itemsBuilder: () => testActions.menu("m3")
                    key: "m3"
                }
            }
        }
        ContextMenuTarget {
            objectName: "stray"; x: 660; y: 30; width: 100; height: 100
            itemsBuilder: () => testActions.menu("m1")
        }
        Rectangle { objectName: "outside"; x: 660; y: 450; width: 100; height: 100 }
    })";

// True when the icon font draws `name` as one glyph of its own (a ligature
// it knows) rather than letter by letter.
bool iconFontKnows(const QString &name)
{
    QFont font(AppTheme::iconFontFamily());
    font.setPixelSize(24);
    QTextLayout layout(name, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 && runs[0].glyphIndexes().size() == 1 &&
        runs[0].rawFont().familyName() == AppTheme::iconFontFamily();
}

} // namespace

class TestContextMenu : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    DialogService *m_dialogs = nullptr;
    MessageActions *m_actions = nullptr;
    std::unique_ptr<chat_test::Fixture> m_fixture;
    std::unique_ptr<chat_test::Chat> m_chat;
    std::unique_ptr<QQuickWindow> m_window;

    QQuickItem *item(const char *name) const
    {
        return visibleNamed(m_window->contentItem(), QString::fromLatin1(name)).value(0);
    }
    QObject *menu() const { return item("region")->property("menu").value<QObject *>(); }
    bool menuOpen() const { return menu()->property("visible").toBool(); }
    QPointF menuPos() const { return {menu()->property("x").toReal(), menu()->property("y").toReal()}; }
    QList<QQuickItem *> entries() const
    {
        return visibleNamed(m_window->contentItem(), u"contextMenuItem"_s);
    }
    QString entryTexts() const
    {
        QStringList texts;
        for (QQuickItem *entry : entries())
            texts << entry->property("text").toString();
        return texts.join(u", "_s);
    }
    QPoint scenePoint(const char *target, QPointF at) const { return item(target)->mapToScene(at).toPoint(); }
    void press(Qt::MouseButton button, QPoint scenePos)
    {
        QTest::mouseClick(m_window.get(), button, {}, scenePos);
    }

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::loadFonts();
        m_engine = new QQmlEngine(this);
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        m_dialogs = new DialogService(this);
        m_actions = new MessageActions(this);
        m_actions->setDialogs(m_dialogs);
        m_engine->rootContext()->setContextProperty(u"testDialogs"_s, m_dialogs);
        m_engine->rootContext()->setContextProperty(u"testActions"_s, m_actions);
    }
    void init()
    {
        m_fixture = std::make_unique<chat_test::Fixture>();
        m_fixture->history.messages = {chat_test::message(u"m1"_s, u"Chào cả nhóm"_s, u"me"_s, 1),
            chat_test::message(u"m2"_s, u"Chào bạn"_s, u"u2"_s, 2),
            chat_test::message(u"m3"_s, u"Tin nhắn đã bị xoá"_s, u"me"_s, 3)};
        m_fixture->history.messages[2].isDeleted = true;
        m_chat = std::make_unique<chat_test::Chat>(*m_fixture);
        QTRY_VERIFY(m_chat->state().messages.size() == 3);
        m_actions->setChat(m_chat->vm.get());

        QQmlComponent component(m_engine);
        component.setData(kScene, QUrl(u"file:///scene.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY(m_window);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window.get())));
    }
    void cleanup()
    {
        m_dialogs->dismissAll();
        m_window.reset();
        m_actions->setChat(nullptr);
        if (m_chat)
            m_chat->close();
        m_chat.reset();
        m_fixture.reset();
    }

    // Every entry a message menu can hold draws its icon from the icon font
    // (an unknown name would show as blank space pushing the label aside).
    void menuIconsAreInTheIconFont()
    {
        MessageDto own = chat_test::message(u"m1"_s, u"Chào"_s, u"me"_s);
        QStringList unknown;
        for (const bool pinned : {false, true}) {
            const auto items = message_menu::itemsFor(own, {u"me"_s, pinned, false});
            QCOMPARE(items.size(), 6);
            for (const message_menu::Item &item : items) {
                if (!iconFontKnows(item.icon))
                    unknown << item.icon;
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u", "_s)));
    }

    void opensAtThePointerAndCloses()
    {
        // Top-left corner at the pointer, in the region's coordinates.
        press(Qt::RightButton, scenePoint("mine", {100, 20}));
        QTRY_VERIFY(menuOpen());
        QCOMPARE(menuPos(), QPointF(100, 20));
        QCOMPARE(entryTexts(), u"Trả lời, Sao chép, Chuyển tiếp, Ghim, Sửa, Xoá"_s);

        // A second right click moves it, with the other row's entries.
        press(Qt::RightButton, scenePoint("theirs", {400, 30}));
        QTRY_COMPARE(menuPos(), QPointF(400, 90));
        QVERIFY(menuOpen());
        QTRY_COMPARE(entryTexts(), u"Trả lời, Sao chép, Chuyển tiếp, Ghim"_s);

        // Any other press inside the region closes it.
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, scenePoint("mine", {10, 10}));
        QTRY_VERIFY(!menuOpen());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, scenePoint("mine", {10, 10}));

        // So does a press outside it.
        press(Qt::RightButton, scenePoint("mine", {50, 50}));
        QTRY_VERIFY(menuOpen());
        press(Qt::LeftButton, scenePoint("outside", {50, 50}));
        QTRY_VERIFY(!menuOpen());

        // And going back to the sign-in screen.
        press(Qt::RightButton, scenePoint("mine", {50, 50}));
        QTRY_VERIFY(menuOpen());
        m_dialogs->dismissAll();
        QVERIFY(!menuOpen());

        // No entries (a deleted message), or no region: nothing opens.
        press(Qt::RightButton, scenePoint("deleted", {50, 30}));
        press(Qt::RightButton, scenePoint("stray", {50, 50}));
        QTest::qWait(100);
        QVERIFY(!menuOpen());
        QVERIFY(entries().isEmpty());
    }

    void choosingDeleteRunsItsFlow()
    {
        press(Qt::RightButton, scenePoint("mine", {100, 20}));
        QTRY_VERIFY(menuOpen());
        QTRY_COMPARE(entries().size(), 6);
        QQuickItem *remove = entries().constLast();
        QCOMPARE(remove->property("text").toString(), u"Xoá"_s);
        // The menu's column places its rows before the next frame.
        QTRY_VERIFY(remove->y() > entries().first()->y());
        // Drawn in red, icon and label; the others are not.
        const QList<QQuickItem *> labels =
            visibleNamed(remove, u"contextMenuLabel"_s) + visibleNamed(remove, u"contextMenuIcon"_s);
        QCOMPARE(labels.size(), 2);
        for (QQuickItem *label : labels)
            QCOMPARE(label->property("color").value<QColor>(), QColor::fromRgba(AppTheme::kDanger));
        const QList<QQuickItem *> first = visibleNamed(entries().first(), u"contextMenuLabel"_s);
        QVERIFY(first.first()->property("color").value<QColor>() != QColor::fromRgba(AppTheme::kDanger));

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, remove->mapToScene({60, 19}).toPoint());
        QTRY_VERIFY(!menuOpen());
        QTRY_VERIFY(qobject_cast<ConfirmRequest *>(m_dialogs->current()));
        auto *question = qobject_cast<ConfirmRequest *>(m_dialogs->current());
        QCOMPARE(question->title, u"Xoá tin nhắn"_s);
        QVERIFY(m_fixture->sent(u"DeleteMessage"_s).isEmpty());
        question->accept();
        QTRY_COMPARE(m_fixture->sent(u"DeleteMessage"_s).size(), 1);
        QVERIFY(m_fixture->sent(u"DeleteMessage"_s).first().contains(u"m1"_s));
    }
};

QTEST_MAIN(TestContextMenu)
#include "tst_context_menu.moc"
