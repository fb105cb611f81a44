// The conversation information panel as it runs: the real home screen
// offscreen, signed in as Alice against the reference server, with Bob on a
// second client in the same groups. The member picker is the test's own: it
// answers with the people the test chooses.
#include "app_state_fixture.h"
#include "desktop_window.h"
#include "main_app.h"
#include "models/hub_requests.h"
#include "platform/notifier.h"
#include "platform/taskbar.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/selected_conversation_vm.h"
#include "views/home/desktop_home_controller.h"
#include "views/info/conversation_info_controller.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/dialogs/text_input_request.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

struct QuietTaskbar : Taskbar
{
    void setOverlay(QWindow *, const QString &, const QString &, int) override { }
    void clearOverlay(QWindow *) override { }
    void flash(QWindow *) override { }
};

struct QuietNotifier : Notifier
{
    void setup(const QString &, const QString &) override { }
    bool isReady() const override { return true; }
    void show(const DesktopNotification &) override { }
};

QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

QStringList memberIds(const ConversationPtr &conversation)
{
    QStringList ids;
    if (conversation && conversation->members) {
        for (const MemberDto &member : *conversation->members)
            ids << member.userId;
    }
    return ids;
}

bool isAdmin(const ConversationPtr &conversation, const QString &userId)
{
    if (conversation && conversation->members) {
        for (const MemberDto &member : *conversation->members) {
            if (member.userId == userId)
                return member.isAdmin;
        }
    }
    return false;
}

} // namespace

class TestUiInfo : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QuietTaskbar m_taskbar;
    QuietNotifier m_notifier;

    QQuickItem *find(const QString &name) { return ui_driving::findItem(m_window, name); }
    bool shown(const QString &name) { return ui_driving::visible(find(name)); }
    DesktopHomeController *home()
    {
        return m_window->findChild<DesktopHomeController *>(u"homeController"_s);
    }
    ConversationInfoController *info()
    {
        QQuickItem *view = find(u"conversationInfo"_s);
        return view ? view->findChild<ConversationInfoController *>(u"infoController"_s) : nullptr;
    }
    // Not ui_driving::click alone: the panel's rows need a drawn frame, their
    // places and a scroll into view before a click lands on them.
    void click(const QString &name)
    {
        // A frame drawn after the last change: the rows sit where they are drawn.
        QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        QTRY_VERIFY(frames.count() > 0);
        QQuickItem *item = find(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        // Laid out: the column and its rows get their places with the next polish.
        QQuickItem *column = find(u"infoPanel"_s);
        const auto placed = [&] {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (box.width() <= 0)
                return false;
            if (!column->isAncestorOf(item))
                return true;
            const QRectF panel = column->mapRectToScene(QRectF(0, 0, column->width(), column->height()));
            return panel.width() > 0 && panel.contains(box.center());
        };
        QTRY_VERIFY(placed());
        // Scrolled into the panel's view first: the column is shorter than its content.
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("QQuickFlickable")) {
                const QPointF inContent =
                    item->mapToItem(p->property("contentItem").value<QQuickItem *>(), QPointF());
                const qreal maxY = std::max(0.0, p->property("contentHeight").toReal() - p->height());
                p->setProperty("contentY", std::clamp(inContent.y() - 20, 0.0, maxY));
                break;
            }
        }
        ui_driving::click(m_window, item);
    }
    // No dialog is on screen any more, its closing animation included.
    static bool popupShown(QQuickItem *item)
    {
        if (item->isVisible() && item->inherits("QQuickPopupItem"))
            return true;
        const auto children = item->childItems();
        return std::any_of(children.cbegin(), children.cend(), [](QQuickItem *c) { return popupShown(c); });
    }
    void waitForDialogGone()
    {
        QTRY_VERIFY(!m_alice->app->dialogs()->current());
        QQuickItem *root = m_window->contentItem()->parentItem() ? m_window->contentItem()->parentItem()
                                                                 : m_window->contentItem();
        QTRY_VERIFY(!popupShown(root));
    }
    template<typename Request>
    Request *dialog()
    {
        return qobject_cast<Request *>(m_alice->app->dialogs()->current());
    }
    QString toast() const
    {
        return m_alice->app->toast().isVisible() ? m_alice->app->toast().message() : QString();
    }

    // Opens the conversation and its information column.
    void openInfo(const QString &conversationId)
    {
        QTRY_VERIFY(m_alice->list().find(conversationId));
        home()->openConversation(conversationId);
        home()->setInfoOpen(true);
        QTRY_VERIFY(info());
        QTRY_COMPARE(info()->conversation() ? info()->conversation()->id : QString(), conversationId);
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::loadFonts(); }

    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
        m_alice = std::make_unique<AppClient>(m_server->baseUrl());
        m_bob = std::make_unique<AppClient>(m_server->baseUrl());
        AppContext::exposeToQml(m_alice->app.get());
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_window = ui_driving::loadMainWindow(*m_engine);
        QVERIFY(m_window);
        DesktopWindow::init(m_window,
            {std::make_shared<MemoryPreferences>(), &m_taskbar, &m_notifier, {QRectF(0, 0, 1920, 1080)}});
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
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

    // Alice administers a group with Bob: she adds people (one of whom the
    // server refuses), makes one an administrator, removes another, renames
    // the group, and finally leaves it while Bob watches.
    void administratorManagesTheGroup()
    {
        const QString dan = QString::number(m_server->createUser(u"dan"_s, u"secret-pw"_s, u"Dan Phạm"_s));
        const QString eve = QString::number(m_server->createUser(u"eve"_s, u"secret-pw"_s, u"Eve Võ"_s));
        const ConversationPtr group =
            QCoro::waitFor(m_alice->list().createGroup(u"Phòng Kế hoạch"_s, {m_bob->userId()}));
        QVERIFY(group);
        const QString id = group->id;
        openInfo(id);
        const auto record = [&] { return m_alice->list().find(id); };

        QTRY_COMPARE(info()->adminsLabel(), u"QUẢN TRỊ VIÊN (1)"_s);
        QCOMPARE(info()->membersLabel(), u"THÀNH VIÊN (1)"_s);
        QVERIFY(shown(u"renameButton"_s));
        QVERIFY(shown(u"addMembersButton"_s));
        QVERIFY(shown(u"leaveRow"_s));
        QVERIFY(shown(u"grantButton_"_s + m_bob->userId()));
        QVERIFY(!shown(u"grantButton_"_s + m_alice->userId()));
        QVERIFY(!shown(u"removeButton_"_s + m_alice->userId()));

        // "Thêm" opens the member picker without a name field; the people
        // already in the group are never offered, and cancelling adds nobody.
        click(u"addMembersButton"_s);
        QTRY_VERIFY(dialog<MemberPickerRequest>());
        MemberPickerRequest *picker = dialog<MemberPickerRequest>();
        QCOMPARE(picker->title, u"Thêm thành viên"_s);
        QCOMPARE(picker->confirmLabel, u"Thêm"_s);
        QVERIFY(!picker->askGroupName);
        const int searches = m_server->hooks().requestCount(u"api/users/search"_s);
        picker->onQueryChanged(u"bob"_s);
        QTRY_COMPARE(m_server->hooks().requestCount(u"api/users/search"_s), searches + 1);
        QTRY_VERIFY(!picker->isSearching());
        QCOMPARE(picker->results()->rowCount(), 0);
        QCOMPARE(picker->emptyText(), MemberPickerRequest::kNotFound);
        picker->reject();
        waitForDialogGone();
        QCOMPARE(memberIds(record()).size(), 2);

        // Three people picked; the server refuses the one it does not know.
        QString pickedTitle, pickedLabel;
        QSet<QString> excluded;
        info()->pickMembers = [&](QString title, QString label,
                                  QSet<QString> ids) -> QCoro::Task<std::optional<QList<MemberDto>>> {
            pickedTitle = title;
            pickedLabel = label;
            excluded = ids;
            co_return QList<MemberDto> {{dan, u"Dan Phạm"_s, {}, false},
                {u"987654"_s, u"Không Ai"_s, {}, false}, {eve, u"Eve Võ"_s, {}, false}};
        };
        click(u"addMembersButton"_s);
        QTRY_COMPARE(toast(), u"Không thêm được 1 người, vui lòng thử lại"_s);
        QVERIFY(m_alice->app->toast().isError());
        QCOMPARE(pickedTitle, u"Thêm thành viên"_s);
        QCOMPARE(pickedLabel, u"Thêm"_s);
        QCOMPARE(excluded, (QSet<QString> {m_alice->userId(), m_bob->userId()}));
        QTRY_COMPARE(memberIds(record()).size(), 4);
        QVERIFY(memberIds(record()).contains(dan));
        QVERIFY(memberIds(record()).contains(eve));
        QTRY_COMPARE(info()->membersLabel(), u"THÀNH VIÊN (3)"_s);
        QTRY_VERIFY(shown(u"memberRow_"_s + eve));

        // Dan becomes an administrator once Alice confirms.
        click(u"grantButton_"_s + dan);
        QTRY_VERIFY(dialog<ConfirmRequest>());
        QCOMPARE(dialog<ConfirmRequest>()->title, u"Cấp quyền quản trị"_s);
        QCOMPARE(dialog<ConfirmRequest>()->message,
            u"Cấp quyền quản trị cho Dan Phạm? Người này sẽ đổi được tên nhóm, thêm và xoá thành viên, cấp quyền quản trị cho người khác."_s);
        QCOMPARE(dialog<ConfirmRequest>()->confirmLabel, u"Cấp quyền"_s);
        QVERIFY(!dialog<ConfirmRequest>()->danger);
        dialog<ConfirmRequest>()->accept();
        waitForDialogGone();
        QTRY_VERIFY(isAdmin(record(), dan));
        QTRY_COMPARE(info()->adminsLabel(), u"QUẢN TRỊ VIÊN (2)"_s);
        QTRY_VERIFY(!shown(u"grantButton_"_s + dan));
        QVERIFY(!shown(u"removeButton_"_s + dan));

        // Removing Eve: "Hủy" keeps her, the confirmation removes her.
        click(u"removeButton_"_s + eve);
        QTRY_VERIFY(dialog<ConfirmRequest>());
        QCOMPARE(dialog<ConfirmRequest>()->title, u"Xoá thành viên"_s);
        QCOMPARE(dialog<ConfirmRequest>()->message, u"Xoá Eve Võ khỏi nhóm?"_s);
        QCOMPARE(dialog<ConfirmRequest>()->confirmLabel, u"Xoá"_s);
        QVERIFY(dialog<ConfirmRequest>()->danger);
        dialog<ConfirmRequest>()->reject();
        waitForDialogGone();
        QVERIFY(memberIds(record()).contains(eve));
        click(u"removeButton_"_s + eve);
        QTRY_VERIFY(dialog<ConfirmRequest>());
        dialog<ConfirmRequest>()->accept();
        waitForDialogGone();
        QTRY_VERIFY(!memberIds(record()).contains(eve));
        QTRY_VERIFY(!find(u"memberRow_"_s + eve));
        QCOMPARE(info()->membersLabel(), u"THÀNH VIÊN (1)"_s);

        // The same name with spaces around sends nothing; a new one reaches
        // the chat's header and the list.
        ChatVM *chat = find(u"conversationInfo"_s)->property("chat").value<ChatVM *>();
        QVERIFY(chat);
        const auto renameNotices = [&] {
            int n = 0;
            for (const MessageDto &message : chat->state().messages)
                n += message.type == MessageType::system && message.content.contains(u"đổi tên nhóm"_s);
            return n;
        };
        click(u"renameButton"_s);
        QTRY_VERIFY(dialog<TextInputRequest>());
        QCOMPARE(dialog<TextInputRequest>()->title, u"Đổi tên nhóm"_s);
        QCOMPARE(dialog<TextInputRequest>()->initialText, u"Phòng Kế hoạch"_s);
        dialog<TextInputRequest>()->accept(u"  Phòng Kế hoạch  "_s);
        waitForDialogGone();
        click(u"renameButton"_s);
        QTRY_VERIFY(dialog<TextInputRequest>());
        dialog<TextInputRequest>()->accept(u" Ban Kế hoạch 2027 "_s);
        waitForDialogGone();
        QTRY_COMPARE(record()->name, u"Ban Kế hoạch 2027"_s);
        QTRY_COMPARE(find(u"chatName"_s)->property("text").toString(), u"Ban Kế hoạch 2027"_s);
        QTRY_VERIFY(ui_driving::showsText(find(u"conversationRow_"_s + id), u"Ban Kế hoạch 2027"_s));
        QCOMPARE(find(u"infoName"_s)->property("text").toString(), u"Ban Kế hoạch 2027"_s);
        QTRY_COMPARE(renameNotices(), 1);
        QTest::qWait(200);
        QCOMPARE(renameNotices(), 1);

        // Leaving: the empty state, the column closed; Bob sees Alice gone.
        QTRY_VERIFY(memberIds(m_bob->list().find(id)).contains(m_alice->userId()));
        m_alice->app->toast().dismiss();
        click(u"leaveRow"_s);
        QTRY_VERIFY(dialog<ConfirmRequest>());
        QCOMPARE(dialog<ConfirmRequest>()->title, u"Rời nhóm"_s);
        QCOMPARE(dialog<ConfirmRequest>()->message, u"Bạn có chắc muốn rời nhóm này?"_s);
        QCOMPARE(dialog<ConfirmRequest>()->confirmLabel, u"Rời nhóm"_s);
        QVERIFY(dialog<ConfirmRequest>()->danger);
        dialog<ConfirmRequest>()->accept();
        QTRY_VERIFY(shown(u"emptyState"_s));
        // The server takes the group out of the list before it answers; the
        // answer then closes the conversation and the column.
        QTRY_VERIFY(!home()->infoOpen());
        QVERIFY(!home()->infoPanelShown());
        QVERIFY(!m_alice->app->selectedConversation()->value());
        QVERIFY(!m_alice->list().find(id));
        QTRY_VERIFY(!find(u"conversationInfo"_s));
        QTRY_VERIFY(!memberIds(m_bob->list().find(id)).contains(m_alice->userId()));
        QVERIFY(toast().isEmpty());
    }

    // Alice is an ordinary member: she sees the members without any group
    // controls but may leave; the search row opens the chat's search; links
    // of the loaded messages are listed and only web addresses are opened.
    void memberSeesNoControls()
    {
        const ConversationPtr group =
            QCoro::waitFor(m_bob->list().createGroup(u"Nhóm Mai Vàng"_s, {m_alice->userId()}));
        QVERIFY(group);
        const QString id = group->id;
        openInfo(id);
        QTRY_COMPARE(info()->adminsLabel(), u"QUẢN TRỊ VIÊN (1)"_s);
        QCOMPARE(info()->membersLabel(), u"THÀNH VIÊN (1)"_s);
        QVERIFY(shown(u"memberRow_"_s + m_alice->userId()));
        QVERIFY(!shown(u"renameButton"_s));
        QVERIFY(!shown(u"addMembersButton"_s));
        QVERIFY(!shown(u"grantButton_"_s + m_bob->userId()));
        QVERIFY(shown(u"leaveRow"_s));
        QVERIFY(!shown(u"linkList"_s));

        ChatVM *chat = find(u"conversationInfo"_s)->property("chat").value<ChatVM *>();
        QVERIFY(chat);
        QVERIFY(!chat->search()->isSearching());
        // The search field has the keys: what is typed is searched for, and
        // Escape ends the search; the composer is left as it was.
        QQuickItem *composerField = find(u"messageField"_s);
        QVERIFY(composerField);
        QTRY_VERIFY(composerField->hasActiveFocus());
        chat->search()->searchDebounceMs = 0;
        click(u"searchRow"_s);
        QTRY_VERIFY(chat->search()->isSearching());
        QTRY_VERIFY(shown(u"searchBar"_s));
        QTRY_VERIFY(find(u"searchField"_s)->hasActiveFocus());
        ui_driving::typeText(m_window, u"mai"_s);
        QCOMPARE(find(u"searchField"_s)->property("text").toString(), u"mai"_s);
        QCOMPARE(composerField->property("text").toString(), QString());
        QTRY_COMPARE(chat->search()->searchQuery(), u"mai"_s);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!chat->search()->isSearching());
        QVERIFY(!shown(u"searchBar"_s));
        QTRY_VERIFY(composerField->hasActiveFocus());

        QVERIFY(QCoro::waitFor(send(m_bob->hub(), id, u"Xem HTTPS://vesk.vn/a và javascript://x"_s)));
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), id, u"Tài liệu: http://vesk.vn/b"_s)));
        QTRY_COMPARE(info()->linksLabel(), u"LINK (2)"_s);
        QCOMPARE(info()->links(), (QStringList {u"http://vesk.vn/b"_s, u"HTTPS://vesk.vn/a"_s}));
        QTRY_VERIFY(shown(u"linkList"_s));
        QStringList opened;
        info()->urlOpener = [&](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        info()->openUrl(u"http://vesk.vn/b"_s);
        QCOMPARE(opened, QStringList {u"http://vesk.vn/b"_s});
        QVERIFY(toast().isEmpty());
        info()->openUrl(u"file:///etc/passwd"_s);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(toast(), u"Không mở được liên kết"_s);
        // The system opened nothing.
        m_alice->app->toast().dismiss();
        info()->urlOpener = [](const QUrl &) { return false; };
        info()->openUrl(u"https://vesk.vn/c"_s);
        QCOMPARE(toast(), u"Không mở được liên kết"_s);

        // Closing the column ends the panel; the chat stays open.
        click(u"closeInfoButton"_s);
        QTRY_VERIFY(!find(u"conversationInfo"_s));
        QCOMPARE(home()->openConversationId(), id);
    }
};

QTEST_MAIN(TestUiInfo)
#include "tst_ui_info.moc"
