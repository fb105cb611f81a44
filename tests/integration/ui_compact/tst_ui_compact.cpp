// The compact layout as it runs: the real Main.qml offscreen with the layout
// switched to compact, signed in as Alice against the reference server, Bob
// writing to her from a second client. The list opens a conversation on the
// "/chat" route; the chat screen swipes to reply, refuses to send offline,
// goes back, and starts its search from the details screen.
#include "app_state_fixture.h"
#include "main_app.h"
#include "models/hub_requests.h"
#include "store.h"
#include "support/driving_file_dialog.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/signalr_connected_vm.h"
#include "views/chat/composer/composer_controller.h"
#include "views/compact/swipe_reply.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/message/bubble_value.h"

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

using ui_driving::findItem;
using ui_driving::showsText;

// Visible all the way up, and not faded out.
bool shown(const QQuickItem *item)
{
    return ui_driving::onScreen(item);
}

} // namespace

class TestUiCompact : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_group;

    QQuickItem *find(const QString &name) const { return findItem(m_window, name); }
    QQuickItem *navigator() const { return find(u"navigator"_s); }
    QQuickItem *topScreen() const { return navigator()->property("currentItem").value<QQuickItem *>(); }
    // The chat screen's item named `name` (the screen below may hold one too).
    QQuickItem *onTop(const QString &name) const { return findItem(topScreen(), name); }
    MainApp::Route route() const { return m_alice->app->mainApp()->currentRoute(); }
    bool settled() const { return !navigator()->property("busy").toBool(); }
    ChatVM *chat() const { return topScreen()->property("chat").value<ChatVM *>(); }
    QWindow *window() const { return m_window; }

    void click(QQuickItem *item) { ui_driving::click(window(), item); }
    // Clicks `item` once the screens have stopped moving and the item has
    // stayed in one place for a while.
    void clickWhenStill(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(settled());
        ui_driving::clickWhenStill(window(), item);
    }
    // A finger's sideways drag across `item`, `distance` units, in small steps.
    void swipe(QQuickItem *item, int distance)
    {
        const QPoint from = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        const int step = distance > 0 ? 5 : -5;
        for (int moved = step; std::abs(moved) <= std::abs(distance); moved += step)
            QTest::mouseMove(window(), from + QPoint(moved, 0), 5);
        QTest::mouseRelease(window(), Qt::LeftButton, {}, from + QPoint(distance, 0), 5);
    }
    // The row of the newest message with this text.
    QQuickItem *rowOf(const QString &text)
    {
        QQuickItem *list = onTop(u"messageList"_s);
        if (!list)
            return nullptr;
        QQuickItem *content = list->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *row : content->childItems()) {
            if (row->objectName() == u"messageRow"_s &&
                row->property("message").value<BubbleValue>().text() == text && row->isVisible())
                return row;
        }
        return nullptr;
    }
    // Opens the group from the conversation list onto the chat screen.
    void openGroup()
    {
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = find(u"conversationRow_"_s + m_group)));
        clickWhenStill(card);
        QTRY_COMPARE(route(), MainApp::Route::Chat);
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"chatPage"_s);
        QTRY_VERIFY(chat() && chat()->hasConversation());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Drafts are kept on disk: a private place, emptied, so that no run
        // starts with the text an earlier one left.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        AppTheme::loadFonts();
    }

    // A swipe moves the bubble toward the reply side only, up to 60; one
    // that reaches 60 pulses once and replies when let go, and the bubble
    // always springs back.
    void swipeReplies_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QList<qreal>>("moves");
        QTest::addColumn<qreal>("offsetAtRelease");
        QTest::addColumn<int>("pulses");
        QTest::addColumn<int>("replies");

        QTest::newRow("others: 59 springs back") << false << QList<qreal> {30, 29} << 59.0 << 0 << 0;
        QTest::newRow("others: 60 replies") << false << QList<qreal> {30, 30} << 60.0 << 1 << 1;
        QTest::newRow("others: a long drag pulses once")
            << false << QList<qreal> {50, 50, 50, -10, 20, 40} << 60.0 << 1 << 1;
        QTest::newRow("others: back under 60 before letting go")
            << false << QList<qreal> {70, -15} << 45.0 << 1 << 0;
        QTest::newRow("others: leftward stays put") << false << QList<qreal> {-80} << 0.0 << 0 << 0;
        QTest::newRow("own: leftward 60 replies") << true << QList<qreal> {-40, -40} << -60.0 << 1 << 1;
        QTest::newRow("own: rightward stays put") << true << QList<qreal> {80} << 0.0 << 0 << 0;
    }
    void swipeReplies()
    {
        QFETCH(bool, mine);
        QFETCH(QList<qreal>, moves);
        QFETCH(qreal, offsetAtRelease);
        QFETCH(int, pulses);
        QFETCH(int, replies);

        SwipeReply swipe;
        swipe.setIsMine(mine);
        QSignalSpy pulsed(&swipe, &SwipeReply::thresholdReached);
        QSignalSpy replied(&swipe, &SwipeReply::replyRequested);
        for (const qreal move : moves)
            swipe.dragBy(move);
        QCOMPARE(swipe.offset(), offsetAtRelease);
        QCOMPARE(swipe.hintShown(), qAbs(offsetAtRelease) > 8);
        QCOMPARE(pulsed.size(), pulses);
        swipe.release();
        QCOMPARE(replied.size(), replies);
        QVERIFY(!swipe.triggered());
        QTRY_COMPARE_WITH_TIMEOUT(swipe.offset(), 0.0, 1000);
        QCOMPARE(swipe.progress(), 0.0);
        QCOMPARE(pulsed.size(), pulses);
    }

    void compactLayoutSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<bool>("compact");
        QTest::newRow("nothing") << QStringList() << QByteArray() << false;
        QTest::newRow("argument") << QStringList {u"--open-conversation=7"_s, u"--compact"_s} << QByteArray()
                                  << true;
        QTest::newRow("environment") << QStringList() << QByteArray("1") << true;
        QTest::newRow("environment off") << QStringList() << QByteArray("0") << false;
        QTest::newRow("a look-alike argument") << QStringList {u"--compact-mode"_s} << QByteArray() << false;
    }
    void compactLayoutSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, environment);
        QFETCH(bool, compact);
        QCOMPARE(MainApp::compactLayoutRequested(arguments, environment), compact);
    }

    // Alice on the compact home; Bob signed in elsewhere, in a group with
    // her that holds one message of his.
    void init()
    {
        if (QByteArray(QTest::currentTestFunction()).startsWith("swipeReplies") ||
            QByteArray(QTest::currentTestFunction()).startsWith("compactLayout"))
            return;
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_bob = std::make_unique<AppClient>(m_server->baseUrl());
        m_alice->app->mainApp()->setUseDesktopLayout(false);
        AppContext::exposeToQml(m_alice->app.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = ui_driving::loadMainWindow(*m_engine);
        QVERIFY(m_window);
        m_window->resize(420, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QTRY_COMPARE(route(), MainApp::Route::Login);

        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        const ConversationPtr group =
            QCoro::waitFor(m_bob->list().createGroup(u"Phòng Kế hoạch"_s, {m_alice->userId()}));
        QVERIFY(group);
        m_group = group->id;
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Họp lúc 9 giờ nhé"_s)));
        QTRY_VERIFY(m_alice->list().find(m_group));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"compactHomePage"_s);
        QVERIFY(find(u"navigationBar"_s));
    }
    void cleanup()
    {
        m_engine.reset();
        m_window = nullptr;
        AppContext::exposeToQml(nullptr);
        m_bob.reset();
        m_alice.reset();
        m_server.reset();
    }

    // A card opens the conversation full-screen; back returns to the list,
    // which kept its place, and the chat screen is gone.
    void openFromTheListAndBack()
    {
        openGroup();
        QCOMPARE(m_alice->app->mainApp()->currentArguments().value(u"conversation"_s).toString(), m_group);
        QCOMPARE(onTop(u"chatName"_s)->property("text").toString(), u"Phòng Kế hoạch"_s);
        QVERIFY(shown(onTop(u"settingsButton"_s))); // a group
        QTRY_VERIFY(rowOf(u"Họp lúc 9 giờ nhé"_s));
        QVERIFY(shown(onTop(u"messageField"_s)));

        click(onTop(u"backButton"_s));
        QTRY_COMPARE(route(), MainApp::Route::Home);
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"compactHomePage"_s);
        QCOMPARE(navigator()->property("depth").toInt(), 1);
        QVERIFY(shown(find(u"conversationRow_"_s + m_group)));
    }

    // A person in the contacts pane opens the direct conversation on the
    // chat screen too.
    void contactOpensTheChatScreen()
    {
        click(find(u"navigationItem1"_s));
        QTRY_VERIFY(shown(find(u"contactsPage"_s)));
        QQuickItem *bob = nullptr;
        QTRY_VERIFY((bob = find(u"contactRow_"_s + m_bob->userId())) && shown(bob));
        // The directory lays out in steps (the list, then presence).
        clickWhenStill(bob);
        // Opening asks the server for the direct conversation first.
        QTRY_COMPARE_WITH_TIMEOUT(route(), MainApp::Route::Chat, 10000);
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"chatPage"_s);
        QTRY_VERIFY(chat() && chat()->hasConversation());
        QCOMPARE(onTop(u"chatName"_s)->property("text").toString(), u"Bob Trần"_s);
        QVERIFY(!shown(onTop(u"settingsButton"_s))); // not a group
        QVERIFY(m_alice->app->mainApp()->currentArguments().value(u"conversation"_s).toString() != m_group);
    }

    // Bob's message swiped right far enough starts a reply to it; a short
    // swipe springs back and replies to nothing.
    void swipeToReply()
    {
        openGroup();
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = rowOf(u"Họp lúc 9 giờ nhé"_s)));
        QQuickItem *bubble = findItem(row, u"swipeableBubble"_s);
        QVERIFY(bubble);
        auto *swipeState = bubble->property("swipe").value<SwipeReply *>();
        QVERIFY(swipeState);
        QSignalSpy offsets(swipeState, &SwipeReply::offsetChanged);

        swipe(bubble, 30);
        QVERIFY(!offsets.isEmpty()); // it moved with the finger
        QTRY_COMPARE(swipeState->offset(), 0.0);
        QVERIFY(!chat()->composer()->hasReply());
        QCOMPARE(onTop(u"replyPreviewArea"_s)->height(), 0.0);

        swipe(bubble, 120);
        QTRY_VERIFY(chat()->composer()->hasReply());
        QCOMPARE(chat()->composer()->replyToContent(), u"Họp lúc 9 giờ nhé"_s);
        QTRY_COMPARE(swipeState->offset(), 0.0);
        // The preview grows in.
        QTRY_VERIFY(onTop(u"replyPreviewArea"_s)->height() > 40);
        QCOMPARE(
            findItem(onTop(u"replyPreview"_s), u"replySender"_s)->property("text").toString(), u"Bob Trần"_s);

        click(onTop(u"replyCloseButton"_s));
        QTRY_VERIFY(!chat()->composer()->hasReply());
        QTRY_COMPARE(onTop(u"replyPreviewArea"_s)->height(), 0.0);
    }

    // With the hub down, send keeps the text and says why.
    void sendingOfflineKeepsTheText()
    {
        openGroup();
        QQuickItem *field = onTop(u"messageField"_s);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        ui_driving::typeText(window(), u"Gui sau"_s);
        QCOMPARE(field->property("text").toString(), u"Gui sau"_s);

        m_alice->policy->delayMs = 60000;
        m_server->dropHubConnections(false, true, m_alice->userId().toLongLong());
        QTRY_VERIFY(!m_alice->app->connection()->connected());
        AppToast &toast = m_alice->app->toast();
        const int shownBefore = toast.serial();
        click(onTop(u"sendButton"_s));
        QTRY_COMPARE(toast.serial(), shownBefore + 1);
        QCOMPARE(toast.message(), ComposerController::kOffline);
        QVERIFY(toast.isError());
        QCOMPARE(field->property("text").toString(), u"Gui sau"_s);
        QCOMPARE(chat()->composer()->messageText(), u"Gui sau"_s);
    }

    // A draft left in the conversation is back in the field when it opens,
    // what is typed goes after it, and a paste stops at what a message may
    // hold.
    void draftAndLongPaste()
    {
        m_alice->app->drafts()->setDraft(m_alice->userId(), m_group, Draft {u"Ban nhap"_s, {}});
        openGroup();
        QQuickItem *field = onTop(u"messageField"_s);
        QTRY_COMPARE(field->property("text").toString(), u"Ban nhap"_s);
        ui_driving::typeInto(window(), field, u"X"_s);
        QCOMPARE(field->property("text").toString(), u"Ban nhapX"_s);
        QCOMPARE(chat()->composer()->messageText(), u"Ban nhapX"_s);

        // A long paste is cut to what a message may hold.
        QGuiApplication::clipboard()->setText(QString(1'000'000, u'x'));
        QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->property("text").toString().size(), kMaxMessageLength);
        QCOMPARE(chat()->composer()->messageText(), u"Ban nhapX"_s + QString(kMaxMessageLength - 9, u'x'));
    }

    // The details screen's search row closes it, and the chat screen shows
    // its search bar with the field ready for typing.
    void detailsSearchStartsTheSearch()
    {
        openGroup();
        QPointer<QQuickItem> chatPage = topScreen();
        click(onTop(u"infoButton"_s));
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"chatDetailPage"_s);
        QCOMPARE(route(), MainApp::Route::Chat); // the details screen is no route
        // Its title bar lies on the window background, as the side panes' do.
        const QImage drawn = m_window->grabWindow();
        QCOMPARE(drawn.pixelColor(topScreen()->mapToScene(QPointF(topScreen()->width() - 8, 6)).toPoint()),
            QColor::fromRgba(0xFFEDF0F4));
        QQuickItem *searchRow = nullptr;
        QTRY_VERIFY((searchRow = onTop(u"searchRow"_s)) && shown(searchRow));
        click(searchRow);

        QTRY_VERIFY(settled());
        QCOMPARE(topScreen(), chatPage.data());
        QTRY_VERIFY(chat()->search()->isSearching());
        QTRY_VERIFY(shown(onTop(u"searchBar"_s)));
        QVERIFY(!shown(onTop(u"titleRow"_s)));
        QVERIFY(!shown(onTop(u"messageField"_s))); // no input bar while searching
        QTRY_VERIFY(onTop(u"searchField"_s)->hasActiveFocus());

        // The search bar's back ends the search.
        click(onTop(u"searchBackButton"_s));
        QTRY_VERIFY(!chat()->search()->isSearching());
        QVERIFY(shown(onTop(u"titleRow"_s)));
        QCOMPARE(route(), MainApp::Route::Chat);
    }
    // The attach button's sheet offers a picture or a file. While a file
    // uploads, the upload row shows its progress, and picking from the sheet
    // or with the camera button is refused with a toast; nothing else waits.
    void attachSheetWhileAFileUploads()
    {
        openGroup();
        QTemporaryDir files;
        QFile file(files.filePath(u"bien-ban.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("bien ban hop");
        file.close();
        const QString upload = u"api/files/upload"_s;
        m_server->hooks().hold(upload, 1);
        chat()->composer()->sendFiles({QUrl::fromLocalFile(file.fileName())});
        QTRY_COMPARE(m_server->heldCount(), 1);
        QQuickItem *uploadRow = onTop(u"uploadRow"_s);
        QTRY_VERIFY(shown(uploadRow));
        QVERIFY(findItem(uploadRow, u"uploadPercent"_s)->property("text").toString().endsWith(u'%'));

        QObject *sheet = topScreen()->findChild<QObject *>(u"attachSheet"_s);
        QVERIFY(sheet);
        click(onTop(u"attachButton"_s));
        QTRY_COMPARE(sheet->property("position").toReal(), 1.0);
        QQuickItem *pictureRow = find(u"pickPictureRow"_s);
        QQuickItem *fileRow = find(u"pickFileRow"_s);
        QVERIFY(shown(pictureRow) && shown(fileRow));
        QCOMPARE(pictureRow->property("text").toString(), u"Chọn ảnh từ thư viện"_s);
        QCOMPARE(fileRow->property("text").toString(), u"Chọn file"_s);

        AppToast &toast = m_alice->app->toast();
        const int shownBefore = toast.serial();
        click(fileRow);
        QTRY_COMPARE(toast.serial(), shownBefore + 1);
        QCOMPARE(toast.message(), u"Đang gửi tệp, vui lòng chờ"_s);
        QVERIFY(toast.isError());
        QTRY_VERIFY(!sheet->property("visible").toBool());
        click(onTop(u"cameraButton"_s));
        QTRY_COMPARE(toast.serial(), shownBefore + 2);
        QCOMPARE(toast.message(), u"Đang gửi tệp, vui lòng chờ"_s);

        // The held upload goes on and ends as a message.
        QCOMPARE(m_server->releaseHeld(), 1);
        QTRY_VERIFY(!shown(uploadRow));
        QTRY_VERIFY(std::any_of(
            chat()->state().messages.cbegin(), chat()->state().messages.cend(), [](const MessageDto &m) {
                return m.attachment() && m.attachment()->fileName == u"bien-ban.txt"_s;
            }));
    }

    // The sheet's "Chọn file" and the camera button open the file dialog; the
    // file whose path is typed into it reaches the server as a message.
    void attachThroughTheFileDialog_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("file row") << u"pickFileRow"_s << u"bien-ban.txt"_s;
        QTest::newRow("camera button") << u"cameraButton"_s << u"anh.png"_s;
    }
    void attachThroughTheFileDialog()
    {
        QFETCH(QString, control);
        QFETCH(QString, fileName);
        openGroup();
        QTemporaryDir files;
        const QString path = files.filePath(fileName);
        if (fileName.endsWith(u".png"_s)) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(path, "PNG"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("bien ban hop");
        }
        if (control == u"pickFileRow"_s) {
            QObject *sheet = topScreen()->findChild<QObject *>(u"attachSheet"_s);
            QVERIFY(sheet);
            click(onTop(u"attachButton"_s));
            QTRY_COMPARE(sheet->property("position").toReal(), 1.0);
            click(find(control));
        } else {
            click(onTop(control));
        }
        QFileDialog *dialog = ui_driving::shownFileDialog();
        QVERIFY(dialog);
        QVERIFY(ui_driving::typeIntoFileDialog(dialog, path));
        QTRY_VERIFY(std::any_of(chat()->state().messages.cbegin(), chat()->state().messages.cend(),
            [&](const MessageDto &m) { return m.attachment() && m.attachment()->fileName == fileName; }));
        QCOMPARE(m_server->store().lastMessage(m_group.toLongLong())->attachmentId.isEmpty(), false);
    }

    // A locked group shows the locked bar instead of the input bar, and
    // neither while searching; unlocked, the input bar is back.
    void lockedGroupShowsTheLockedBar()
    {
        openGroup();
        QVERIFY(m_server->setConversationLocked(m_group.toLongLong(), true));
        QTRY_VERIFY(shown(onTop(u"lockedBar"_s)));
        QVERIFY(!shown(onTop(u"messageField"_s)));
        QTRY_VERIFY(showsText(onTop(u"lockedBar"_s), u"Nhóm đã khoá. Bạn chỉ có thể xem tin nhắn."_s));

        chat()->search()->startSearch();
        QTRY_VERIFY(shown(onTop(u"searchBar"_s)));
        QVERIFY(!shown(onTop(u"lockedBar"_s)));
        QVERIFY(!shown(onTop(u"messageField"_s)));
        click(onTop(u"searchBackButton"_s));
        QTRY_VERIFY(shown(onTop(u"lockedBar"_s)));

        QVERIFY(m_server->setConversationLocked(m_group.toLongLong(), false));
        QTRY_VERIFY(shown(onTop(u"messageField"_s)));
        QVERIFY(!shown(onTop(u"lockedBar"_s)));
    }

    // Leaving the group from the details screen, once confirmed, returns to
    // the first screen, where the group is no longer listed.
    void leavingFromTheDetailsReturnsToTheList()
    {
        openGroup();
        click(onTop(u"infoButton"_s));
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"chatDetailPage"_s);
        QQuickItem *leaveRow = nullptr;
        QTRY_VERIFY((leaveRow = onTop(u"leaveRow"_s)) && shown(leaveRow));
        click(leaveRow);
        ConfirmRequest *confirm = nullptr;
        QTRY_VERIFY((confirm = qobject_cast<ConfirmRequest *>(m_alice->app->dialogs()->current())));
        QCOMPARE(confirm->title, u"Rời nhóm"_s);
        confirm->accept();

        QTRY_COMPARE(route(), MainApp::Route::Home);
        QTRY_VERIFY(settled());
        QCOMPARE(topScreen()->objectName(), u"compactHomePage"_s);
        QCOMPARE(navigator()->property("depth").toInt(), 1);
        QTRY_VERIFY(!m_alice->list().find(m_group));
        QTRY_VERIFY(!shown(find(u"conversationRow_"_s + m_group)));
        // Bob sees her gone.
        const auto aliceIn = [&](const ConversationPtr &group) {
            return group && group->members &&
                std::any_of(group->members->cbegin(), group->members->cend(),
                    [&](const MemberDto &m) { return m.userId == m_alice->userId(); });
        };
        QTRY_VERIFY(!aliceIn(m_bob->list().find(m_group)));
    }
};

QTEST_MAIN(TestUiCompact)
#include "tst_ui_compact.moc"
