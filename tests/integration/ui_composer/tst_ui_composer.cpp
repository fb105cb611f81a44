// The composer and the pane's drop area as the chat pane holds them, drawn
// offscreen for a signed-in user and driven by real keys, input method
// events, drags and the clipboard, against the reference server: what
// reaches the server and the other member, what stays in the field, the
// toasts, and the drafts kept across conversations, restarts and users.
#include "app_state_fixture.h"
#include "store.h"
#include "support/driving_file_dialog.h"
#include "support/driving_ui.h"
#include "support/fifo_guard.h"
#include "theme.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/signalr_connected_vm.h"
#include "views/chat/composer/composer_controller.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/app/picture_view.h"

#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kUpload = u"api/files/upload"_s;

QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

// The newest message of the chat with this text, or of this file.
std::optional<MessageDto> findMessage(
    const ChatVM &chat, const QString &content, const QString &fileName = {})
{
    const auto &messages = chat.state().messages;
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (!fileName.isEmpty()) {
            if (!it->attachments.isEmpty() && it->attachments.constFirst().fileName == fileName)
                return *it;
        } else if (it->content == content) {
            return *it;
        }
    }
    return std::nullopt;
}

using ui_driving::findItem;

// Unlike ui_driving::visible, a missing item counts as shown here.
bool shown(const QQuickItem *item)
{
    return !item || ui_driving::visible(item);
}

// The chat pane's foot as the pane lays it out: the composer at the bottom,
// the drop area over everything.
const char *kPane = R"(
import QtQuick
import VeskChat

Window {
    width: 640
    height: 480
    readonly property ChatVM chat: handle.chat
    ChatHandle { id: handle; registry: App.chats; conversationId: "%1" }
    DesktopComposer {
        objectName: "composer"
        width: parent.width
        height: implicitHeight
        anchors.bottom: parent.bottom
        chat: handle.chat
    }
    FileDropArea { anchors.fill: parent; chat: handle.chat }
    DialogHost { }
}
)";

} // namespace

class TestUiComposer : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    ConversationPtr m_group;
    ConversationPtr m_direct;
    QString m_bobs; // Bob's "Da nhan" in the group
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QTemporaryDir m_files;

    // The pane of one conversation for one user, loaded and focused; a fresh
    // engine each time, as `App` is that user's context.
    bool open(AppClient &client, const QString &conversationId)
    {
        close();
        AppContext::exposeToQml(client.app.get());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(u"qrc:/qt/qml"_s);
        QQmlComponent component(m_engine.get());
        component.setData(QString::fromUtf8(kPane).arg(conversationId).toUtf8(), QUrl(u"file:///pane.qml"_s));
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return false;
        }
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window)
            return false;
        m_window->show();
        if (!QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window.get())))
            return false;
        if (!QTest::qWaitFor([this] { return chat() && chat()->hasConversation(); }, 5000))
            return false;
        QMetaObject::invokeMethod(item(u"composer"_s), "focusField");
        return QTest::qWaitFor([this] { return field()->hasActiveFocus(); }, 2000);
    }
    void close()
    {
        m_window.reset();
        m_engine.reset();
        AppContext::exposeToQml(nullptr);
    }

    ChatVM *chat() const { return m_window->property("chat").value<ChatVM *>(); }
    QQuickItem *item(const QString &name) const { return findItem(m_window->contentItem(), name); }
    QQuickItem *field() const { return item(u"messageField"_s); }
    QString fieldText() const { return field()->property("text").toString(); }
    AppToast &toast() const { return m_alice->app->toast(); }

    // Alice and Bob each send a message, and Alice's open chat shows both:
    // whatever she asked of the server before has been answered by then.
    void settle()
    {
        static int n = 0;
        const QString text = u"moc "_s + QString::number(++n);
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group->id, text)));
        QTRY_VERIFY(findMessage(*chat(), text));
    }

    // A drag of these addresses into the message area and a drop there.
    // True when the overlay showed during the drag.
    bool dragAndDrop(const QList<QUrl> &urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        const QPoint at(320, 120);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        const bool overlay = shown(item(u"dropOverlay"_s));
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        return overlay;
    }

    // Types plain ASCII, key by key, into the focused field.
    void type(const QString &text) { ui_driving::typeText(m_window.get(), text); }

    // What the server keeps of the message's file.
    QByteArray storedBytes(const MessageDto &message)
    {
        const auto row = m_server->store().message(message.id.toLongLong());
        const auto attachment = row ? m_server->store().attachment(row->attachmentId) : std::nullopt;
        QFile file(attachment ? attachment->storagePath : QString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }

    QUrl makeFile(const QString &name)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("noi dung " + name.toUtf8());
        return QUrl::fromLocalFile(file.fileName());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        AppTheme::loadFonts();
        QVERIFY(m_files.isValid());
    }

    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_bob = std::make_unique<AppClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        m_group = QCoro::waitFor(m_alice->list().createGroup(u"Du an Sao Mai"_s, {m_bob->userId()}));
        QVERIFY(m_group);
        const auto direct = QCoro::waitFor(m_alice->hub().openDirectConversation(m_bob->userId()));
        QVERIFY(direct);
        m_alice->list().addOrUpdateConversation(std::make_shared<ConversationDto>(*direct));
        m_direct = m_alice->list().find(direct->id);
        QTRY_VERIFY(m_bob->list().find(m_group->id));
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group->id, u"Da nhan"_s)));
        QVERIFY(open(*m_alice, m_group->id));
        QTRY_VERIFY(findMessage(*chat(), u"Da nhan"_s));
        m_bobs = findMessage(*chat(), u"Da nhan"_s)->id;
    }
    void cleanup()
    {
        if (m_alice)
            m_alice->app->dialogs()->dismissAll();
        close();
        m_alice.reset();
        m_bob.reset();
        m_server.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Typing with an emoticon, then Enter: the message reaches the server
    // and Bob's chat, answering the message Alice replied to; the field
    // empties and the reply goes.
    void typingAndEnterSend()
    {
        const auto bobChat = m_bob->app->chats()->acquire(m_group->id);
        QTRY_VERIFY(bobChat->hasConversation());
        chat()->composer()->setReply(m_bobs);
        QTRY_VERIFY(shown(item(u"replyPanel"_s)));

        type(u"Xin chao :) "_s);
        const QString smiling = u"Xin chao "_s + QString::fromUcs4(U"\U0001F60A") + u' ';
        QCOMPARE(fieldText(), smiling);
        QCOMPARE(field()->property("cursorPosition").toInt(), smiling.size());
        QCOMPARE(chat()->composer()->messageText(), smiling);
        type(u"<3"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Return);

        const QString sent = smiling + u"<3"_s;
        QTRY_VERIFY(findMessage(*bobChat, sent));
        QCOMPARE(findMessage(*bobChat, sent)->replyToMessageId, m_bobs);
        QCOMPARE(fieldText(), QString());
        QTRY_VERIFY(!chat()->composer()->hasReply());
        QVERIFY(!shown(item(u"replyPanel"_s)));
    }

    // Shift+Enter breaks the line and sends nothing; the field grows to six
    // lines and scrolls beyond. Escape closes a reply, and without one does
    // nothing.
    void lineBreaksAndEscape()
    {
        QQuickItem *scroller = item(u"messageScroller"_s);
        const auto settledHeight = [scroller] {
            // The row lays itself out on the next polish.
            QTest::qWait(30);
            return scroller->height();
        };
        QList<qreal> heights {settledHeight()};
        type(u"dong 1"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Return, Qt::ShiftModifier);
        type(u"dong 2"_s);
        QCOMPARE(fieldText(), u"dong 1\ndong 2"_s);
        heights << settledHeight();
        for (int line = 3; line <= 9; ++line) {
            // The keypad's Enter with Shift breaks the line too.
            QTest::keyClick(m_window.get(), line % 2 ? Qt::Key_Enter : Qt::Key_Return, Qt::ShiftModifier);
            type(u"dong "_s + QString::number(line));
            heights << settledHeight();
        }
        // heights[i] is the height with i + 1 lines: growing up to six, then
        // scrolling.
        for (int i = 1; i < 6; ++i)
            QVERIFY2(heights.at(i) > heights.at(i - 1), qPrintable(QString::number(i)));
        for (int i = 6; i < heights.size(); ++i)
            QCOMPARE(heights.at(i), heights.at(5));
        QCOMPARE(chat()->composer()->messageText().count(u'\n'), 8);

        chat()->composer()->setReply(m_bobs);
        QTRY_VERIFY(shown(item(u"replyPanel"_s)));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!chat()->composer()->hasReply());
        QVERIFY(!shown(item(u"replyPanel"_s)));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(fieldText().count(u'\n'), 8);

        settle();
        QVERIFY(!findMessage(*chat(), u"dong 1"_s));
        QVERIFY(!findMessage(*chat(), chat()->composer()->messageText()));
    }

    // An input method composing: a space it commits after ":)" while a word
    // is still being composed is no emoticon, and Enter is the input
    // method's, not a send.
    void compositionIsNeitherSentNorReplaced()
    {
        QInputMethodEvent typing(u"x"_s, {});
        typing.setCommitString(u":) "_s);
        QCoreApplication::sendEvent(field(), &typing);
        QCOMPARE(field()->property("preeditText").toString(), u"x"_s);
        QCOMPARE(fieldText(), u":) "_s);
        QCOMPARE(chat()->composer()->messageText(), u":) "_s);

        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QInputMethodEvent done;
        done.setCommitString(u"xin"_s);
        QCoreApplication::sendEvent(field(), &done);
        QVERIFY(fieldText().startsWith(u":) "_s));
        QVERIFY(fieldText().endsWith(u"xin"_s));
        settle();
        QVERIFY(!findMessage(*chat(), u":)"_s));
        QVERIFY(!findMessage(*chat(), fieldText().trimmed()));
    }

    // While the hub is away the text stays and a toast says why.
    void sendingOfflineKeepsTheText()
    {
        m_alice->policy->delayMs = 60000;
        m_server->dropHubConnections(false, true, m_alice->userId().toLongLong());
        QTRY_VERIFY(!m_alice->app->connection()->connected());
        const int shown = toast().serial();
        type(u"Gui sau"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(toast().serial(), shown + 1);
        QCOMPARE(toast().message(), ComposerController::kOffline);
        QVERIFY(toast().isError());
        QCOMPARE(fieldText(), u"Gui sau"_s);
        QCOMPARE(chat()->composer()->messageText(), u"Gui sau"_s);
    }

    // Three files and a folder dropped, the second file refused by the
    // server: the first is sent, the folder skipped, one toast, and the third
    // never asked for.
    void droppedFilesStopAtTheFirstFailure()
    {
        const QList<QUrl> urls {makeFile(u"a.txt"_s), QUrl::fromLocalFile(m_files.path()),
            makeFile(u"b.txt"_s), makeFile(u"c.txt"_s)};
        m_server->hooks().resetCounts();
        m_server->hooks().hold(kUpload, 1);
        const int shown = toast().serial();
        QVERIFY(dragAndDrop(urls));
        QVERIFY(!::shown(item(u"dropOverlay"_s)));
        QTRY_COMPARE(m_server->heldCount(), 1);
        QVERIFY(::shown(item(u"uploadRow"_s)));
        QCOMPARE(
            findItem(item(u"uploadRow"_s), u"uploadPercent"_s)->property("text").toString().right(1), u"%"_s);
        m_server->hooks().failNext(kUpload, 1, 400, R"({"message":"Tệp bị từ chối"})");
        m_server->releaseHeld();

        QTRY_VERIFY(findMessage(*chat(), {}, u"a.txt"_s));
        QTRY_COMPARE(toast().serial(), shown + 1);
        QVERIFY(toast().isError());
        QVERIFY(!toast().message().isEmpty());
        QVERIFY(toast().message() != ChatComposer::kUploadBusy);
        settle();
        QCOMPARE(m_server->hooks().requestCount(kUpload), 2);
        QCOMPARE(toast().serial(), shown + 1);
        QVERIFY(!findMessage(*chat(), {}, u"b.txt"_s));
        QVERIFY(!findMessage(*chat(), {}, u"c.txt"_s));
        QVERIFY(!::shown(item(u"uploadRow"_s)));

        // A folder alone sends nothing and says nothing.
        QVERIFY(dragAndDrop({QUrl::fromLocalFile(m_files.path())}));
        settle();
        QCOMPARE(m_server->hooks().requestCount(kUpload), 2);
        QCOMPARE(toast().serial(), shown + 1);
    }

    // The attach button opens the file dialog: a folder typed into it opens,
    // the files typed then are sent in the order typed, and a cancelled
    // dialog sends nothing.
    void pickedFilesAreSent()
    {
        makeFile(u"g.txt"_s);
        makeFile(u"f.txt"_s);
        QQuickItem *attach = item(u"attachButton"_s);
        QVERIFY(attach && shown(attach));
        const auto click = [&] { ui_driving::click(m_window.get(), attach); };
        m_server->hooks().resetCounts();
        const int toasts = toast().serial();
        click();
        QFileDialog *dialog = ui_driving::shownFileDialog();
        QVERIFY(dialog);
        QVERIFY(ui_driving::typeIntoFileDialog(dialog, m_files.path()));
        QTRY_COMPARE(QDir(dialog->directory()).canonicalPath(), QDir(m_files.path()).canonicalPath());
        QVERIFY(ui_driving::typeIntoFileDialog(dialog, u"\"g.txt\" \"f.txt\""_s));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(findMessage(*chat(), {}, u"f.txt"_s));
        QVERIFY(findMessage(*chat(), {}, u"g.txt"_s));
        const auto &messages = chat()->state().messages;
        const auto at = [&](const QString &name) {
            return std::find_if(messages.cbegin(), messages.cend(), [&](const MessageDto &m) {
                return !m.attachments.isEmpty() && m.attachments.constFirst().fileName == name;
            }) - messages.cbegin();
        };
        QVERIFY(at(u"g.txt"_s) < at(u"f.txt"_s));
        QCOMPARE(m_server->hooks().requestCount(kUpload), 2);
        QCOMPARE(storedBytes(*findMessage(*chat(), {}, u"f.txt"_s)), QByteArray("noi dung f.txt"));

        click();
        dialog = ui_driving::shownFileDialog();
        QVERIFY(dialog);
        ui_driving::cancelFileDialog(dialog);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        settle();
        QCOMPARE(m_server->hooks().requestCount(kUpload), 2);
        QCOMPARE(toast().serial(), toasts);
    }

    // A file swapped for a FIFO while it uploads: the next chunk is refused
    // at once, without waiting on the FIFO, and a toast names the file.
    void fileSwappedForAFifoIsRefused()
    {
        const QString path = m_files.filePath(u"bien-ban.bin"_s);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(5 * 1024 * 1024));
        }
        const QString chunk = u"api/files/upload/chunk"_s;
        m_server->hooks().resetCounts();
        m_server->hooks().hold(chunk, 1);
        const int toasts = toast().serial();
        QVERIFY(dragAndDrop({QUrl::fromLocalFile(path)}));
        QTRY_COMPARE(m_server->heldCount(), 1);
        FifoGuard fifo(path);
        QVERIFY(fifo.made());
        m_server->releaseHeld();

        QTRY_COMPARE(toast().serial(), toasts + 1);
        QVERIFY2(!fifo.hadToRelease(), "the upload waited for someone to write into the FIFO");
        QVERIFY(toast().isError());
        QCOMPARE(toast().message(), u"Lỗi: Cannot read file \"bien-ban.bin\": Not a regular file"_s);
        QTRY_VERIFY(!shown(item(u"uploadRow"_s)));
        QCOMPARE(m_server->hooks().requestCount(chunk), 1);
        QCOMPARE(m_server->hooks().requestCount(u"api/files/upload/complete"_s), 0);
        // The composer goes on.
        type(u"Van gui duoc"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(findMessage(*chat(), u"Van gui duoc"_s));
    }

    // A locked group: the locked bar instead of the composer, and a drag
    // shows no overlay and sends nothing.
    void lockedGroupRefusesDrops()
    {
        QVERIFY(shown(item(u"composer"_s)));
        QVERIFY(!shown(item(u"lockedBar"_s)));
        QVERIFY(m_server->setConversationLocked(m_group->id.toLongLong(), true));
        QTRY_VERIFY(chat()->isLocked());
        QTRY_VERIFY(shown(item(u"lockedBar"_s)));
        QVERIFY(!shown(field()));
        QCOMPARE(findItem(item(u"lockedBar"_s), u"lockedText"_s)->property("text").toString(),
            u"Nhóm đã khoá. Bạn chỉ có thể xem tin nhắn."_s);

        m_server->hooks().resetCounts();
        const int shown = toast().serial();
        QVERIFY(!dragAndDrop({makeFile(u"d.txt"_s)}));
        // Nothing to wait for: Bob cannot write in a locked group either.
        QTest::qWait(300);
        QCOMPARE(m_server->hooks().requestCount(kUpload), 0);
        QCOMPARE(toast().serial(), shown);
    }

    // The draft of a conversation survives opening another one and a
    // restart of the client, is Alice's only, and goes once sent.
    void draftsFollowTheUser()
    {
        type(u"Ban nhap"_s);
        chat()->composer()->setReply(m_bobs);

        QCOMPARE(m_alice->app->drafts()->draft(m_alice->userId(), m_group->id).text, u"Ban nhap"_s);
        QVERIFY(open(*m_alice, m_direct->id));
        QCOMPARE(m_alice->app->drafts()->draft(m_alice->userId(), m_group->id).text, u"Ban nhap"_s);
        QCOMPARE(fieldText(), QString());
        QVERIFY(!chat()->composer()->hasReply());

        // Typing on goes after the restored text.
        QVERIFY(open(*m_alice, m_group->id));
        QCOMPARE(fieldText(), u"Ban nhap"_s);
        QCOMPARE(chat()->composer()->replyToMessageId(), m_bobs);
        QVERIFY(shown(item(u"replyPanel"_s)));
        type(u"X"_s);
        QCOMPARE(fieldText(), u"Ban nhapX"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);
        QCOMPARE(chat()->composer()->messageText(), u"Ban nhap"_s);

        // A restart: the client goes and comes back on the same disk.
        close();
        m_alice.reset();
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(open(*m_alice, m_group->id));
        QCOMPARE(fieldText(), u"Ban nhap"_s);
        QCOMPARE(chat()->composer()->replyToMessageId(), m_bobs);
        QCOMPARE(chat()->composer()->replyToSenderName(), m_bob->session.displayName);
        type(u"Y"_s);
        QCOMPARE(fieldText(), u"Ban nhapY"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Backspace);

        QVERIFY(open(*m_bob, m_group->id));
        QCOMPARE(fieldText(), QString());
        QVERIFY(!chat()->composer()->hasReply());

        QVERIFY(open(*m_alice, m_group->id));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(findMessage(*chat(), u"Ban nhap"_s));
        QTRY_VERIFY(m_alice->app->drafts()->draft(m_alice->userId(), m_group->id).isEmpty());
    }

    // The field holds no more than a message may be: a pasted word of a
    // million characters is cut to what fits at the cursor, with a toast,
    // and a key typed at the limit goes nowhere; the text is sent as it
    // stands.
    void longTextIsCutToAMessage()
    {
        type(u"ab"_s);
        QTest::keyClick(m_window.get(), Qt::Key_Left);
        QGuiApplication::clipboard()->setText(QString(1'000'000, u'x'));
        const int toasts = toast().serial();
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        const QString cut = u"a"_s + QString(kMaxMessageLength - 2, u'x') + u"b"_s;
        QCOMPARE(fieldText(), cut);
        QCOMPARE(chat()->composer()->messageText(), cut);
        QCOMPARE(field()->property("cursorPosition").toInt(), kMaxMessageLength - 1);
        QCOMPARE(toast().serial(), toasts + 1);
        QCOMPARE(toast().message(), u"Tin nhắn không được vượt quá 4000 ký tự"_s);

        type(u"y"_s);
        QCOMPARE(fieldText(), cut);
        QCOMPARE(field()->property("cursorPosition").toInt(), kMaxMessageLength - 1);
        QCOMPARE(m_alice->app->drafts()->draft(m_alice->userId(), m_group->id).text, cut);

        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_VERIFY(findMessage(*chat(), cut));
        QCOMPARE(fieldText(), QString());
    }

    // Ctrl+V: a picture asks once, showing the picture, and is sent as a PNG
    // file; "Hủy" sends nothing. Copied files are sent without asking, and
    // text is pasted as text.
    void pasting()
    {
        DialogService &dialogs = *m_alice->app->dialogs();
        // The question on screen, and the picture it shows.
        const auto asked = [&]() -> PictureView * {
            QQuickItem *picture = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (picture = ui_driving::findShown(m_window.get(), u"confirmPicture"_s)); }))
                return nullptr;
            const bool titled =
                ui_driving::showsText(m_window->contentItem(), ComposerController::kPasteImageQuestion);
            return titled ? qobject_cast<PictureView *>(picture) : nullptr;
        };

        // A large screenshot is shown shrunk to the dialog, its shape kept.
        QImage screenshot(2400, 1200, QImage::Format_RGB32);
        screenshot.fill(Qt::blue);
        QGuiApplication::clipboard()->setImage(screenshot);
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        PictureView *shown = asked();
        QVERIFY(shown);
        QCOMPARE(shown->image().size(), QSize(720, 360));
        QCOMPARE(QSizeF(shown->width(), shown->height()), QSizeF(360, 180));
        QCOMPARE(shown->image().pixelColor(10, 10), QColor(Qt::blue));
        m_server->hooks().resetCounts();
        ui_driving::click(m_window.get(), ui_driving::findShown(m_window.get(), u"cancelButton"_s));
        QTRY_VERIFY(!dialogs.current());
        // Typing goes on in the composer.
        QTRY_VERIFY(field()->hasActiveFocus());

        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        shown = asked();
        QVERIFY(shown);
        QCOMPARE(shown->image().size(), QSize(40, 30));
        QCOMPARE(QSizeF(shown->width(), shown->height()), QSizeF(40, 30));
        QCOMPARE(shown->image().pixelColor(20, 15), QColor(Qt::red));
        auto *question = qobject_cast<ConfirmRequest *>(dialogs.current());
        QVERIFY(question);
        QCOMPARE(question->confirmLabel, u"Gửi"_s);
        ui_driving::clickWhenStill(m_window.get(), ui_driving::findShown(m_window.get(), u"confirmButton"_s));

        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(chat()->state().messages.cbegin(), chat()->state().messages.cend(),
                [](const MessageDto &m) {
                    return !m.attachments.isEmpty() &&
                        m.attachments.constFirst().fileName.endsWith(u".png"_s) &&
                        m.attachments.constFirst().contentType == u"image/png"_s;
                }),
            10000);
        QCOMPARE(m_server->hooks().requestCount(kUpload), 1);
        QCOMPARE(fieldText(), QString());
        QVERIFY(!dialogs.current());

        auto *files = new QMimeData;
        files->setUrls({makeFile(u"e.txt"_s)});
        QGuiApplication::clipboard()->setMimeData(files);
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!dialogs.current());
        QTRY_VERIFY(findMessage(*chat(), {}, u"e.txt"_s));
        QCOMPARE(fieldText(), QString());

        QGuiApplication::clipboard()->setText(u"chi la chu"_s);
        QTest::keyClick(m_window.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(fieldText(), u"chi la chu"_s);
        QCOMPARE(chat()->composer()->messageText(), u"chi la chu"_s);
        QVERIFY(!dialogs.current());
    }
};

QTEST_MAIN(TestUiComposer)
#include "tst_ui_composer.moc"
