// The account pane as it runs: the real QML offscreen, signed in as Alice
// against the reference server. The picture picker is the real file dialog
// where the test is about it; elsewhere a hook hands over a small PNG (or
// nothing, as when the user closes it).
#include "app_state_fixture.h"
#include "desktop_window.h"
#include "main_app.h"
#include "platform/image_cache.h"
#include "platform/taskbar.h"
#include "store.h"
#include "support/driving_file_dialog.h"
#include "support/driving_ui.h"
#include "support/fifo_guard.h"
#include "theme.h"
#include "utils/message_format.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/mute_store.h"
#include "views/side/profile/profile_controller.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"
#include "widgets/message/round_image.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkDiskCache>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

struct NoTaskbar : Taskbar
{
    void setOverlay(QWindow *, const QString &, const QString &, int) override { }
    void clearOverlay(QWindow *) override { }
    void flash(QWindow *) override { }
};

struct NoNotifier : Notifier
{
    void setup(const QString &, const QString &) override { }
    bool isReady() const override { return true; }
    void show(const DesktopNotification &) override { }
};

QByteArray smallPng()
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x8B, 0x57));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestUiSideProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    NoTaskbar m_taskbar;
    NoNotifier m_notifier;
    std::shared_ptr<MemoryPreferences> m_prefs = std::make_shared<MemoryPreferences>();
    // What the picker hands over next; absent as when the user closes it.
    std::optional<QByteArray> m_picture;
    int m_picks = 0;
    QString m_group;
    // The application's own picker, the file dialog.
    std::function<QCoro::Task<std::optional<UploadSource>>(ImageSource)> m_realPicker;

    QQuickItem *find(const QString &name) { return ui_driving::findItem(m_window, name); }
    bool shown(const QString &name) { return ui_driving::visible(find(name)); }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        ui_driving::click(m_window, item);
    }
    AppContext &app() const { return *m_alice->app; }
    MainApp::Route route() const { return app().mainApp()->currentRoute(); }
    QString avatarShown(const QString &avatar)
    {
        QQuickItem *item = find(avatar);
        return item ? item->property("imageUrl").toString() : u"<none>"_s;
    }
    bool pictureLoaded(const QString &avatar)
    {
        QQuickItem *item = find(avatar);
        const auto *picture = qobject_cast<RoundImage *>(item);
        return picture && picture->status() == RoundImage::Ready;
    }
    // The account pane, through the rail.
    void openAccountPane()
    {
        click(u"railDestination2"_s);
        QTRY_VERIFY(shown(u"accountPage"_s));
    }
    // "Ảnh đại diện" with the option the user picks.
    void choose(const QString &option)
    {
        QTRY_VERIFY(shown(u"changeAvatarDialog"_s) || shown(option));
        QTRY_VERIFY(shown(option));
        click(option);
        QTRY_VERIFY(!app().dialogs()->current());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The drafts live in the application's data folder.
        QStandardPaths::setTestModeEnabled(true);
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        AppTheme::loadFonts();
    }

    // Alice on the home screen, without an avatar, with a group of her own.
    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_picks = 0;
        m_picture = smallPng();
        m_realPicker = app().currentUser()->pickImage;
        app().currentUser()->pickImage = [this](
                                             ImageSource source) -> QCoro::Task<std::optional<UploadSource>> {
            ++m_picks;
            if (source != ImageSource::gallery || !m_picture)
                co_return std::nullopt;
            co_return UploadSource::fromBytes(u"anh.png"_s, *m_picture);
        };
        AppContext::exposeToQml(m_alice->app.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = ui_driving::loadMainWindow(*m_engine);
        QVERIFY(m_window);
        DesktopWindow::init(m_window, {m_prefs, &m_taskbar, &m_notifier, {QRectF(0, 0, 1920, 1080)}});
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
        QTRY_COMPARE(route(), MainApp::Route::Login);

        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(app().currentUser()->avatarUrl().isEmpty());
        const ConversationPtr group = QCoro::waitFor(m_alice->list().createGroup(u"Phòng Kế hoạch"_s, {}));
        QVERIFY(group);
        m_group = group->id;
        app().mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(shown(u"railAvatar"_s));
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
    }
    void cleanup()
    {
        if (m_alice)
            app().dialogs()->dismissAll();
        m_engine.reset();
        m_window = nullptr;
        AppContext::exposeToQml(nullptr);
        m_alice.reset();
        m_server.reset();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    // Each side pane's title bar lies on the window background, under its
    // title in brand blue: the conversations, the contacts and the account.
    void sidePaneTitleBarsOnTheWindowBackground()
    {
        const QColor windowBackground = QColor::fromRgba(0xFFEDF0F4);
        const QStringList pages {u"conversationListPage"_s, u"contactsPage"_s, u"accountPage"_s};
        QQuickItem *pane = find(u"sidePane"_s);
        QVERIFY(pane);
        for (int destination = 0; destination < pages.size(); ++destination) {
            click(u"railDestination%1"_s.arg(destination));
            QTRY_VERIFY(shown(pages[destination]));
            const QImage image = m_window->grabWindow();
            for (const QPointF at :
                {QPointF(8, 6), QPointF(pane->width() / 2, 6), QPointF(pane->width() - 8, 6)}) {
                QCOMPARE(image.pixelColor(pane->mapToScene(at).toPoint()), windowBackground);
            }
        }
        QQuickItem *title = find(u"profileTitle"_s);
        QVERIFY(title);
        QCOMPARE(title->parentItem()->property("color").value<QColor>(), windowBackground);
        QCOMPARE(title->property("color").value<QColor>(), QColor::fromRgba(0xFF1B72E8));
    }

    // The rail's avatar and the pane's avatar start the same change: a user
    // without an avatar is offered only a picture from the computer; the
    // upload shows in both places; clicks while it runs do nothing; a user
    // with an avatar can remove it, which only this client learns.
    void avatarChangeFromTheRailAndThePane()
    {
        QVERIFY(!shown(u"accountPage"_s));
        click(u"railAvatar"_s);
        QTRY_VERIFY(shown(u"avatarFromComputer"_s));
        QVERIFY(find(u"avatarRemove"_s));
        QVERIFY(!find(u"avatarRemove"_s)->isVisible());

        // The upload waits on the server: the pane shows it and ignores clicks.
        m_server->hooks().hold(u"api/users/avatar"_s);
        choose(u"avatarFromComputer"_s);
        QTRY_VERIFY(app().currentUser()->isUploading());
        QCOMPARE(m_picks, 1);
        openAccountPane();
        QVERIFY(shown(u"uploadOverlay"_s));
        click(u"profileAvatar"_s);
        click(u"railAvatar"_s);
        QTest::qWait(100);
        QVERIFY(!app().dialogs()->current());
        QCOMPARE(m_picks, 1);

        QTRY_COMPARE(m_server->heldCount(), 1);
        m_server->releaseHeld();
        QTRY_VERIFY(!app().currentUser()->isUploading());
        const QString uploaded = app().currentUser()->avatarUrl();
        QVERIFY(uploaded.startsWith(m_server->baseUrl() + u"files/"_s));
        QCOMPARE(m_alice->session.avatarUrl, uploaded);
        QVERIFY(!shown(u"uploadOverlay"_s));
        QCOMPARE(avatarShown(u"railAvatar"_s), uploaded);
        QCOMPARE(avatarShown(u"profileAvatar"_s), uploaded);
        QTRY_VERIFY(pictureLoaded(u"railAvatar"_s));
        QTRY_VERIFY(pictureLoaded(u"profileAvatar"_s));
        QVERIFY(!app().toast().isVisible());

        // Removal: from the pane, at once everywhere, and the server is not asked.
        m_server->hooks().resetCounts();
        click(u"profileAvatar"_s);
        QTRY_VERIFY(shown(u"avatarRemove"_s));
        QVERIFY(shown(u"avatarFromComputer"_s));
        choose(u"avatarRemove"_s);
        QTRY_COMPARE(app().currentUser()->avatarUrl(), QString());
        QCOMPARE(m_alice->session.avatarUrl, QString());
        QCOMPARE(avatarShown(u"railAvatar"_s), QString());
        QCOMPARE(avatarShown(u"profileAvatar"_s), QString());
        QVERIFY(!pictureLoaded(u"profileAvatar"_s));
        QCOMPARE(m_picks, 1);
        QTest::qWait(100);
        QVERIFY2(
            m_server->hooks().counts().isEmpty(), qPrintable(m_server->hooks().counts().keys().join(u' ')));
    }

    // "Chọn ảnh từ máy" opens the file dialog; the picture whose path is
    // typed into it becomes the avatar on the server, narrowed to 512 pixels.
    // A FIFO in the picture's place is refused at once, with the toast, and
    // nothing is sent.
    void avatarThroughTheFileDialog_data()
    {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("picture") << false;
        QTest::newRow("FIFO") << true;
    }
    void avatarThroughTheFileDialog()
    {
        QFETCH(bool, fifo);
        app().currentUser()->pickImage = m_realPicker;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"chân dung.png"_s);
        QImage portrait(1200, 900, QImage::Format_RGB32);
        portrait.fill(QColor(0x2E, 0x8B, 0x57));
        QVERIFY(portrait.save(path, "PNG"));
        std::optional<FifoGuard> swapped;
        if (fifo) {
            swapped.emplace(path);
            QVERIFY(swapped->made());
        }
        m_server->hooks().resetCounts();
        const qint64 alice = m_alice->userId().toLongLong();

        click(u"railAvatar"_s);
        choose(u"avatarFromComputer"_s);
        QFileDialog *dialog = ui_driving::shownFileDialog();
        QVERIFY(dialog);
        QVERIFY(ui_driving::typeIntoFileDialog(dialog, path));
        QTRY_VERIFY(!QApplication::activeModalWidget());

        if (fifo) {
            QTRY_VERIFY(app().toast().isVisible());
            QCOMPARE(app().toast().message(), u"Cập nhật ảnh đại diện thất bại"_s);
            QVERIFY(app().toast().isError());
            QVERIFY(!swapped->hadToRelease());
            QCOMPARE(m_server->hooks().requestCount(u"api/users/avatar"_s), 0);
            QVERIFY(m_server->store().user(alice)->avatarPath.isEmpty());
            QVERIFY(app().currentUser()->avatarUrl().isEmpty());
            return;
        }
        QTRY_VERIFY(!app().currentUser()->avatarUrl().isEmpty());
        QVERIFY(!app().currentUser()->isUploading());
        const QString stored = m_server->store().user(alice)->avatarPath;
        QVERIFY(stored.startsWith(u"files/"_s));
        QCOMPARE(app().currentUser()->avatarUrl(), m_server->baseUrl() + stored);
        const auto attachment = m_server->store().attachment(stored.mid(6));
        QVERIFY(attachment);
        QCOMPARE(QImage(attachment->storagePath).size(), QSize(512, 384));
        QTRY_VERIFY(pictureLoaded(u"railAvatar"_s));
        QVERIFY(!app().toast().isVisible());
    }

    // A closed picker and a failed upload are reported alike; closing the
    // dialog itself is no failure.
    void failuresShowTheToast()
    {
        openAccountPane();
        QCOMPARE(find(u"profileName"_s)->property("text").toString(), u"Alice Nguyễn"_s);

        click(u"profileAvatar"_s);
        QTRY_VERIFY(shown(u"avatarFromComputer"_s));
        QTest::keyClick(static_cast<QWindow *>(m_window), Qt::Key_Escape);
        QTRY_VERIFY(!app().dialogs()->current());
        QTest::qWait(50);
        QCOMPARE(m_picks, 0);
        QVERIFY(!app().toast().isVisible());

        m_picture.reset();
        click(u"profileAvatar"_s);
        choose(u"avatarFromComputer"_s);
        QTRY_VERIFY(app().toast().isVisible());
        QCOMPARE(app().toast().message(), u"Cập nhật ảnh đại diện thất bại"_s);
        QVERIFY(app().toast().isError());
        QCOMPARE(m_picks, 1);
        QVERIFY(app().currentUser()->avatarUrl().isEmpty());

        // The server refuses the picture: the same toast, nothing changes.
        app().toast().dismiss();
        m_picture = smallPng();
        m_server->hooks().failNext(u"api/users/avatar"_s, 1, 500, R"({"message":"Lỗi máy chủ"})");
        click(u"railAvatar"_s);
        choose(u"avatarFromComputer"_s);
        QTRY_VERIFY(app().toast().isVisible());
        QCOMPARE(app().toast().message(), u"Cập nhật ảnh đại diện thất bại"_s);
        QVERIFY(!app().currentUser()->isUploading());
        QVERIFY(app().currentUser()->avatarUrl().isEmpty());
    }

    // A user without a name: the card's label shows "-", its avatar the
    // "?" every avatar shows for an empty name.
    void emptyNameOnTheCard()
    {
        // The home screen made again for a session without a name.
        app().mainApp()->resetTo(MainApp::Route::Login);
        QTRY_VERIFY(!find(u"railAvatar"_s));
        m_alice->session.displayName.clear();
        app().mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(shown(u"railAvatar"_s));
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
        openAccountPane();
        QCOMPARE(find(u"profileName"_s)->property("text").toString(), u"-"_s);
        auto *avatar = qobject_cast<RoundImage *>(find(u"profileAvatar"_s));
        QVERIFY(avatar);
        QCOMPARE(message_format::avatarInitial(avatar->placeholderName()), u"?"_s);
    }

    // "Hủy" on the question leaves the session, the hub, the screen and the
    // drafts as they were.
    void declinedLogoutChangesNothing()
    {
        app().drafts()->setDraft(m_alice->userId(), m_group, Draft {u"Chưa gửi"_s, {}});
        openAccountPane();
        const QString token = m_alice->session.accessToken;

        click(u"logoutTile"_s);
        QTRY_VERIFY(shown(u"confirmDialog"_s) || shown(u"confirmButton"_s));
        QTRY_VERIFY(shown(u"confirmButton"_s));
        QCOMPARE(find(u"confirmButton"_s)->property("text").toString(), u"Đăng xuất"_s);
        click(u"cancelButton"_s);
        QTRY_VERIFY(!app().dialogs()->current());
        QTest::qWait(100);

        QCOMPARE(route(), MainApp::Route::Home);
        QVERIFY(shown(u"accountPage"_s));
        QCOMPARE(m_alice->session.accessToken, token);
        QVERIFY(m_alice->hub().isConnected());
        QCOMPARE(app().drafts()->draft(m_alice->userId(), m_group).text, u"Chưa gửi"_s);
        QCOMPARE(m_server->hooks().requestCount(u"api/auth/logout"_s), 0);
    }

    // Confirmed with the server gone: the login screen alone, the stored
    // session cleared and this user's drafts and muted conversations gone,
    // in memory and on disk.
    void logoutWhileTheServerIsUnreachable()
    {
        const QString userId = m_alice->userId();
        DraftStore *drafts = app().drafts();
        drafts->setDraft(userId, m_group, Draft {u"Chưa gửi"_s, {}});
        drafts->flush();
        QVERIFY(QFile::exists(drafts->fileOf(userId)));
        MuteStore *mutes = app().mutes();
        mutes->setMuted(userId, m_group, true);
        mutes->flush();
        QVERIFY(QFile::exists(mutes->fileOf(userId)));
        // A picture the user saw, in the disk cache and decoded in memory.
        const QUrl seen(u"http://127.0.0.1:9/uploads/bang-luong.png"_s);
        std::unique_ptr<QNetworkAccessManager> network(app().imageCache().create(nullptr));
        auto *disk = qobject_cast<QNetworkDiskCache *>(network->cache());
        QVERIFY(disk);
        QNetworkCacheMetaData meta;
        meta.setUrl(seen);
        meta.setSaveToDisk(true);
        QIODevice *entry = disk->prepare(meta);
        QVERIFY(entry);
        entry->write("png");
        disk->insert(entry);
        const QString folder = disk->cacheDirectory();
        const auto onDisk = [folder, seen] {
            QNetworkDiskCache reread;
            reread.setCacheDirectory(folder);
            return reread.metaData(seen).isValid();
        };
        QVERIFY(onDisk());
        RoundImage logo;
        logo.setSource(QUrl(u"qrc:/qt/qml/VeskChat/assets/logo.png"_s));
        QTRY_COMPARE(logo.status(), RoundImage::Ready);
        QVERIFY(RoundImage::decodedCacheCount() > 0);
        openAccountPane();

        m_alice->policy->delayMs = 60'000; // no reconnection storm against the closed port
        m_server.reset();
        QTRY_VERIFY(!m_alice->hub().isConnected());

        click(u"logoutTile"_s);
        QTRY_VERIFY(shown(u"confirmButton"_s));
        click(u"confirmButton"_s);
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QCOMPARE(app().mainApp()->routes(), QList {MainApp::Route::Login});
        QTRY_VERIFY(!find(u"accountPage"_s));
        QVERIFY(!m_alice->hub().isConnected());
        QVERIFY(m_alice->session.accessToken.isEmpty());
        QVERIFY(m_alice->session.refreshToken.isEmpty());
        QVERIFY(!QCoro::waitFor(m_alice->session.restore()));
        QVERIFY(drafts->draft(userId, m_group).isEmpty());
        drafts->flush();
        QVERIFY(!QFile::exists(drafts->fileOf(userId)));
        QVERIFY(!mutes->isMuted(userId, m_group));
        mutes->flush();
        QVERIFY(!QFile::exists(mutes->fileOf(userId)));
        QVERIFY(!onDisk());
        QCOMPARE(RoundImage::decodedCacheCount(), 0);
    }

    // A logout forgets the pages kept of closed chats: whoever signs in next,
    // another member of the group or the same user again, sees nothing of
    // them once the group opens, while their own first page is on the way.
    void logoutForgetsKeptPages_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("another member") << u"bob"_s;
        QTest::newRow("the same user") << u"alice"_s;
    }
    void logoutForgetsKeptPages()
    {
        QFETCH(QString, next);
        devserver::Store &store = m_server->store();
        const ConversationPtr shared = QCoro::waitFor(m_alice->list().createGroup(
            u"Phòng Kinh doanh"_s, {QString::number(store.userByUsername(u"bob"_s)->id)}));
        QVERIFY(shared);
        devserver::MessageRow message;
        message.conversationId = shared->id.toLongLong();
        message.senderId = m_alice->userId().toLongLong();
        message.content = u"Báo cáo tuần của Alice"_s;
        message.sentMs = QDateTime::currentMSecsSinceEpoch() - 60'000;
        store.insertMessage(message);

        // Alice reads the group, then turns to her own: the group's newest
        // page is kept.
        const auto openFromTheList = [this](const QString &id) {
            QTRY_VERIFY(shown(u"conversationRow_"_s + id));
            ui_driving::clickWhenStill(m_window, find(u"conversationRow_"_s + id));
            QTRY_VERIFY(shown(u"chatPane"_s));
        };
        openFromTheList(shared->id);
        QTRY_VERIFY(ui_driving::showsText(find(u"messageList"_s), u"Báo cáo tuần của Alice"_s));
        openFromTheList(m_group);
        QTRY_COMPARE(app().chats()->keptPageCount(), 1);

        openAccountPane();
        click(u"logoutTile"_s);
        QTRY_VERIFY(shown(u"confirmButton"_s));
        click(u"confirmButton"_s);
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QTRY_VERIFY(!find(u"accountPage"_s));
        QCOMPARE(app().chats()->keptPageCount(), 0);

        QVERIFY(m_alice->signIn(next));
        app().mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
        m_server->hooks().hold(u"api/conversations/%1/messages"_s.arg(shared->id));
        openFromTheList(shared->id);
        // Asked for: a kept page would be on screen by now.
        QTRY_COMPARE(m_server->heldCount(), 1);
        QTest::qWait(50);
        QVERIFY(shown(u"chatLoading"_s));
        QVERIFY(!shown(u"messageList"_s));
        QCOMPARE(find(u"messageList"_s)->property("count").toInt(), 0);
        m_server->releaseHeld();
        QTRY_VERIFY(shown(u"messageList"_s));
        QTRY_VERIFY(ui_driving::showsText(find(u"messageList"_s), u"Báo cáo tuần của Alice"_s));
    }

    // An expired session is no logout: the drafts and the muted
    // conversations wait for the next sign-in.
    void expiredSessionKeepsDrafts()
    {
        const QString userId = m_alice->userId();
        DraftStore *drafts = app().drafts();
        drafts->setDraft(userId, m_group, Draft {u"Chưa gửi"_s, {}});
        drafts->flush();
        app().mutes()->setMuted(userId, m_group, true);
        Q_EMIT app().api().onSessionExpired();
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QTRY_VERIFY(!find(u"accountPage"_s));
        QCOMPARE(drafts->draft(userId, m_group).text, u"Chưa gửi"_s);
        drafts->flush();
        QVERIFY(QFile::exists(drafts->fileOf(userId)));
        QVERIFY(app().mutes()->isMuted(userId, m_group));
        app().mutes()->flush();
        QVERIFY(QFile::exists(app().mutes()->fileOf(userId)));
        app().mutes()->setMuted(userId, m_group, false);
    }
};

QTEST_MAIN(TestUiSideProfile)
#include "tst_ui_side_profile.moc"
