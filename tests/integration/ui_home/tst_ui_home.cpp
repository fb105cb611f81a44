// The home screen as it runs: the real QML offscreen, signed in as Alice
// against the reference server, with Bob on a second client sending to her.
// The window's taskbar and notification centre are fakes, so the test can
// read what the window was asked to show and click a notification.
#include "app_state_fixture.h"
#include "desktop_launch.h"
#include "desktop_window.h"
#include "main_app.h"
#include "models/hub_requests.h"
#include "platform/taskbar.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/mute_store.h"
#include "viewmodels/selected_conversation_vm.h"
#include "views/home/desktop_home_controller.h"
#include "views/home/launch_requests.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"

#include <QAccessible>

#include <QFontMetricsF>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

struct FakeTaskbar : Taskbar
{
    QStringList calls;
    void setOverlay(QWindow *, const QString &, const QString &, int count) override
    {
        calls << u"overlay:%1"_s.arg(count);
    }
    void clearOverlay(QWindow *) override { calls << u"clear"_s; }
    void flash(QWindow *) override { calls << u"flash"_s; }
};

struct FakeNotifier : Notifier
{
    QList<DesktopNotification> shown;
    void setup(const QString &, const QString &) override { }
    bool isReady() const override { return true; }
    void show(const DesktopNotification &n) override { shown << n; }
};

QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

// The rasteriser may round a fill by a step.
bool drawnAs(const QColor &drawn, const QColor &expected)
{
    return qAbs(drawn.red() - expected.red()) <= 2 && qAbs(drawn.green() - expected.green()) <= 2 &&
        qAbs(drawn.blue() - expected.blue()) <= 2;
}

} // namespace

class TestUiHome : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<QWindow> m_otherApp;
    FakeTaskbar m_taskbar;
    FakeNotifier m_notifier;
    std::shared_ptr<MemoryPreferences> m_prefs = std::make_shared<MemoryPreferences>();
    QString m_group;

    // Items a Repeater made have a parent item but no parent object, so the
    // item tree is searched as well.
    template<typename T = QQuickItem>
    T *find(const QString &name)
    {
        return ui_driving::find<T>(m_window, name);
    }
    DesktopHomeController *home() { return find<DesktopHomeController>(u"homeController"_s); }
    MainApp::Route route() const { return m_alice->app->mainApp()->currentRoute(); }
    QString badgeText() { return find(u"unreadBadgeText"_s)->property("text").toString(); }
    bool badgeShown() { return find(u"unreadBadge"_s)->isVisible(); }
    void click(QQuickItem *item) { ui_driving::click(m_window, item); }
    // Another application's window takes the focus.
    void focusElsewhere()
    {
        if (!m_otherApp) {
            m_otherApp = std::make_unique<QWindow>();
            m_otherApp->resize(200, 200);
        }
        m_otherApp->show();
        m_otherApp->requestActivate();
        QTRY_VERIFY(!m_window->isActive());
    }
    bool popupOpen(const QString &name)
    {
        const QList<QObject *> popups = m_window->findChildren<QObject *>(name);
        return std::any_of(popups.cbegin(), popups.cend(),
            [](const QObject *popup) { return popup->property("visible").toBool(); });
    }
    bool switcherShown() { return popupOpen(u"quickSwitcher"_s); }
    // Open and placed: a click may land on its entries.
    bool popupSettled(const QString &name)
    {
        const QList<QObject *> popups = m_window->findChildren<QObject *>(name);
        return std::any_of(popups.cbegin(), popups.cend(),
            [](const QObject *popup) { return popup->property("opened").toBool(); });
    }
    QQuickItem *card(const QString &conversationId) { return find(u"conversationRow_"_s + conversationId); }
    QQuickItem *inCard(const QString &conversationId, const QString &name)
    {
        QQuickItem *c = card(conversationId);
        return c ? ui_driving::findItem(c, name) : nullptr;
    }
    // A right click on the conversation's card, then its menu's entry that
    // reads `text`.
    bool chooseFromCardMenu(const QString &conversationId, const QString &text)
    {
        // A busy machine may hold the release past the long-press time: the
        // menu opens then all the same, so the entry is looked for again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!popupSettled(u"contextMenu"_s)) {
                ui_driving::clickWhenStill(m_window, card(conversationId), Qt::RightButton);
                if (!QTest::qWaitFor([this] { return popupSettled(u"contextMenu"_s); }, 2000))
                    continue;
            }
            // The menu's column places its entries when it is polished: until
            // then they lie on each other.
            QList<QQuickItem *> entries;
            const bool placed = QTest::qWaitFor([&] {
                entries = ui_driving::findAll(
                    m_window->contentItem(), u"contextMenuItem"_s, ui_driving::Which::Visible);
                QSet<qreal> tops;
                for (QQuickItem *entry : std::as_const(entries))
                    tops.insert(entry->mapToScene(QPointF()).y());
                return entries.size() > 1 && tops.size() == entries.size();
            });
            if (!placed)
                return false;
            for (QQuickItem *entry : std::as_const(entries)) {
                if (entry->property("text").toString() == text) {
                    click(entry);
                    return QTest::qWaitFor([this] { return !popupOpen(u"contextMenu"_s); }, 2000);
                }
            }
            return false;
        }
        return false;
    }
    // The switcher's rows as the list shows them, top first.
    QList<QQuickItem *> switcherRows()
    {
        QList<QQuickItem *> rows = ui_driving::findAll(
            find(u"quickSwitcherList"_s), u"quickSwitcherRow"_s, ui_driving::Which::Visible);
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        return rows;
    }
    // What a screen reader hears for a row, and whether it is the chosen one.
    static QString spoken(QQuickItem *item)
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a ? a->text(QAccessible::Name) : QString();
    }
    static bool selected(QQuickItem *item)
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a && a->role() == QAccessible::ListItem && a->state().selected;
    }
    void pressCtrlK() { QTest::keyClick(m_window, Qt::Key_K, Qt::ControlModifier); }
    void focusHome()
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::loadFonts(); }

    // Alice on the home screen, the window as main() makes it; Bob signed in
    // elsewhere and a group of the two that Alice's list holds.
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
        DesktopWindow::init(m_window, {m_prefs, &m_taskbar, &m_notifier, {QRectF(0, 0, 1920, 1080)}});
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
        QTRY_COMPARE(route(), MainApp::Route::Login);

        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool()); // the page has slid in
        const ConversationPtr group =
            QCoro::waitFor(m_bob->list().createGroup(u"Phòng Kế hoạch"_s, {m_alice->userId()}));
        QVERIFY(group);
        m_group = group->id;
        QTRY_VERIFY(m_alice->list().find(m_group));
        QTRY_VERIFY(!m_alice->list().isLoading());
        focusHome();
        // The first frame's work is done: the title shows the total.
        QTRY_VERIFY(m_taskbar.calls.contains(u"clear"_s));
        QTRY_VERIFY(find(u"emptyState"_s) && find(u"emptyState"_s)->isVisible());
    }
    void cleanup()
    {
        // The next test's server numbers its conversations the same way:
        // nothing Alice muted or left as a draft here may reach it.
        if (m_alice) {
            m_alice->app->mutes()->forgetUser(m_alice->userId());
            m_alice->app->drafts()->forgetUser(m_alice->userId());
        }
        m_engine.reset();
        m_window = nullptr;
        m_otherApp.reset();
        AppContext::exposeToQml(nullptr);
        m_bob.reset();
        m_alice.reset();
        m_server.reset();
        m_taskbar.calls.clear();
        m_notifier.shown.clear();
    }

    // Bob writes while Alice looks at the window, then while she is away;
    // the notification she clicks brings the window back with the
    // conversation open.
    void incomingMessagesNotifyOnlyInTheBackground()
    {
        QVERIFY(!badgeShown());

        // Focused: the badge and the title follow, nothing notifies or flashes.
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Họp lúc 9 giờ nhé"_s)));
        QTRY_COMPARE(badgeText(), u"1"_s);
        QVERIFY(badgeShown());
        QTRY_COMPARE(m_window->title(), u"(1) VESK Chat"_s);
        QCOMPARE(m_taskbar.calls.constLast(), u"overlay:1"_s);
        QVERIFY(m_notifier.shown.isEmpty());
        QVERIFY(!m_taskbar.calls.contains(u"flash"_s));

        // In the background: flash and a notification titled group · sender.
        focusElsewhere();
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Nhớ mang tài liệu"_s)));
        QTRY_COMPARE(m_notifier.shown.size(), 1);
        QCOMPARE(m_notifier.shown[0].title, u"Phòng Kế hoạch · Bob Trần"_s);
        QCOMPARE(m_notifier.shown[0].body, u"Nhớ mang tài liệu"_s);
        QVERIFY(m_taskbar.calls.contains(u"flash"_s));
        QTRY_COMPARE(badgeText(), u"2"_s);

        // Alice's own message from another device and a system message never notify.
        MessageDto own;
        own.conversationId = m_group;
        own.senderId = m_alice->userId();
        own.senderName = u"Alice Nguyễn"_s;
        own.content = u"Tôi đây"_s;
        MessageDto system = own;
        system.senderId = m_bob->userId();
        system.type = MessageType::system;
        system.content = u"Bob đã thêm Carol"_s;
        m_taskbar.calls.clear();
        Q_EMIT m_alice->hub().onMessageReceived(own);
        Q_EMIT m_alice->hub().onMessageReceived(system);
        QCOMPARE(m_notifier.shown.size(), 1);
        QVERIFY(!m_taskbar.calls.contains(u"flash"_s));

        // The click, while the window is minimised.
        m_window->showMinimized();
        QTRY_VERIFY(m_window->windowStates() & Qt::WindowMinimized);
        Q_EMIT m_notifier.activated(m_notifier.shown[0].payload);
        QTRY_VERIFY(!(m_window->windowStates() & Qt::WindowMinimized));
        QVERIFY(m_window->isVisible());
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QCOMPARE(m_alice->app->selectedConversation()->conversationId(), m_group);
        QVERIFY(!m_alice->app->launch()->pendingConversationId);
        QTRY_VERIFY(find(u"chatPane"_s));
        QVERIFY(!find(u"emptyState"_s)->isVisible());
        // Opened from the request, so read: the badge goes and the title is plain.
        QTRY_VERIFY(!badgeShown());
        QTRY_COMPARE(m_window->title(), u"VESK Chat"_s);
    }

    // "Tắt thông báo" on the card's menu: Bob's message in the background
    // neither notifies nor flashes, and its count stays on the card (grey)
    // but out of the title and the rail. "Bật thông báo" brings both back.
    void mutedConversationStaysQuiet()
    {
        QTRY_VERIFY(card(m_group) && card(m_group)->isVisible());
        QVERIFY(chooseFromCardMenu(m_group, u"Tắt thông báo"_s));
        QTRY_VERIFY(ui_driving::visible(inCard(m_group, u"cardMuted"_s)));
        QVERIFY(spoken(card(m_group)).contains(u"đã tắt thông báo"_s));

        focusElsewhere();
        m_taskbar.calls.clear();
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Họp lúc 9 giờ nhé"_s)));
        QTRY_COMPARE(inCard(m_group, u"unreadPill"_s)->property("visible").toBool(), true);
        QCOMPARE(ui_driving::findItem(inCard(m_group, u"unreadPill"_s), u"unreadPillText"_s)
                     ->property("text")
                     .toString(),
            u"1"_s);
        QCOMPARE(
            inCard(m_group, u"unreadPill"_s)->property("color").value<QColor>(), AppTheme().secondaryText);
        // The notification would have been asked for as the list took the message in.
        QVERIFY(m_notifier.shown.isEmpty());
        QVERIFY(!m_taskbar.calls.contains(u"flash"_s));
        QCOMPARE(m_window->title(), u"VESK Chat"_s);
        QVERIFY(!m_taskbar.calls.contains(u"overlay:1"_s)); // no taskbar badge either
        QVERIFY(!badgeShown());

        // Unmuted: the count is back in the title, and the next message notifies.
        focusHome();
        QVERIFY(chooseFromCardMenu(m_group, u"Bật thông báo"_s));
        QTRY_COMPARE(m_window->title(), u"(1) VESK Chat"_s);
        QCOMPARE(m_taskbar.calls.constLast(), u"overlay:1"_s);
        QTRY_COMPARE(badgeText(), u"1"_s);
        QVERIFY(!ui_driving::visible(inCard(m_group, u"cardMuted"_s)));
        QVERIFY(!spoken(card(m_group)).contains(u"đã tắt thông báo"_s));
        QCOMPARE(inCard(m_group, u"unreadPill"_s)->property("color").value<QColor>(), AppTheme().brandBlue);
        focusElsewhere();
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Nhớ mang tài liệu"_s)));
        QTRY_COMPARE(m_notifier.shown.size(), 1);
        QCOMPARE(m_notifier.shown[0].body, u"Nhớ mang tài liệu"_s);
        QVERIFY(m_taskbar.calls.contains(u"flash"_s));
        QTRY_COMPARE(m_window->title(), u"(2) VESK Chat"_s);
    }

    // What Alice types in one conversation shows on its card, after a red
    // "Bản nháp: ", once she has gone to another; sent, it goes.
    void draftShowsOnItsCardUntilSent()
    {
        const ConversationPtr other =
            QCoro::waitFor(m_bob->list().createGroup(u"Nhóm Kế toán"_s, {m_alice->userId()}));
        QVERIFY(other);
        QTRY_VERIFY(card(other->id) && card(other->id)->isVisible());
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Gửi anh bản kế hoạch"_s)));
        QTRY_COMPARE(
            inCard(m_group, u"cardPreview"_s)->property("text").toString(), u"Gửi anh bản kế hoạch"_s);

        click(card(m_group));
        QTRY_VERIFY(find(u"messageField"_s) && find(u"messageField"_s)->isVisible());
        QQuickItem *field = find(u"messageField"_s);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        ui_driving::typeText(m_window, u"Em xem rồi"_s);
        QTRY_COMPARE(field->property("text").toString(), u"Em xem rồi"_s);

        click(card(other->id));
        QTRY_COMPARE(home()->openConversationId(), other->id);
        QTRY_VERIFY(ui_driving::visible(inCard(m_group, u"cardDraftLabel"_s)));
        QCOMPARE(inCard(m_group, u"cardDraftLabel"_s)->property("text").toString(), u"Bản nháp: "_s);
        QCOMPARE(inCard(m_group, u"cardDraftLabel"_s)->property("color").value<QColor>(), AppTheme().danger);
        QCOMPARE(inCard(m_group, u"cardPreview"_s)->property("text").toString(), u"Em xem rồi"_s);
        QVERIFY(spoken(card(m_group)).contains(u"Bản nháp: Em xem rồi"_s));
        QVERIFY(!ui_driving::visible(inCard(other->id, u"cardDraftLabel"_s)));

        // Back, and sent: the card shows the message, no draft.
        click(card(m_group));
        QTRY_COMPARE(home()->openConversationId(), m_group);
        field = find(u"messageField"_s);
        QTRY_COMPARE(field->property("text").toString(), u"Em xem rồi"_s);
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!ui_driving::visible(inCard(m_group, u"cardDraftLabel"_s)));
        QTRY_COMPARE(inCard(m_group, u"cardPreview"_s)->property("text").toString(), u"Em xem rồi"_s);
        QVERIFY(!spoken(card(m_group)).contains(u"Bản nháp"_s));
    }

    // Ctrl+K, a few letters, the arrows and Enter open a conversation; a
    // person without a direct conversation gets one at the server; Escape
    // closes and the keyboard focus is back where it was.
    void quickSwitcherFromTheKeyboard()
    {
        const ConversationPtr accounts =
            QCoro::waitFor(m_bob->list().createGroup(u"Nhóm Kế toán"_s, {m_alice->userId()}));
        QVERIFY(accounts);
        QTRY_VERIFY(m_alice->list().find(accounts->id));
        QQuickItem *listSearch = find(u"conversationSearch"_s);
        listSearch->forceActiveFocus();
        QTRY_COMPARE(m_window->activeFocusItem(), listSearch);

        // Both groups match; the newer one is first and chosen.
        pressCtrlK();
        QTRY_VERIFY(switcherShown());
        QQuickItem *field = find(u"quickSwitcherField"_s);
        QTRY_COMPARE(m_window->activeFocusItem(), field);
        ui_driving::typeText(m_window, u"kế"_s);
        QTRY_COMPARE(switcherRows().size(), 2);
        QCOMPARE(spoken(switcherRows()[0]), u"Nhóm Kế toán"_s);
        QCOMPARE(spoken(switcherRows()[1]), u"Phòng Kế hoạch"_s);
        QVERIFY(selected(switcherRows()[0]));
        QVERIFY(!selected(switcherRows()[1]));
        QTest::keyClick(m_window, Qt::Key_Down);
        QTRY_VERIFY(selected(switcherRows()[1]));
        QVERIFY(!selected(switcherRows()[0]));
        QTest::keyClick(m_window, Qt::Key_Up);
        QTRY_VERIFY(selected(switcherRows()[0]));
        QCOMPARE(field->property("text").toString(), u"kế"_s); // the arrows left the text alone
        // Bob writes to the other group: it moves to the top, and the choice
        // stays with "Nhóm Kế toán", now second.
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Họp lúc 9 giờ nhé"_s)));
        QTRY_COMPARE(spoken(switcherRows()[0]), u"Phòng Kế hoạch"_s);
        QVERIFY(selected(switcherRows()[1]));
        QVERIFY(!selected(switcherRows()[0]));
        QTest::keyClick(m_window, Qt::Key_Up);
        QTRY_VERIFY(selected(switcherRows()[0]));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QTRY_VERIFY(!switcherShown());
        QTRY_VERIFY(find(u"chatPane"_s));

        // Escape: nothing opens, the focus goes back to the list's search field.
        listSearch->forceActiveFocus();
        QTRY_COMPARE(m_window->activeFocusItem(), listSearch);
        pressCtrlK();
        QTRY_VERIFY(switcherShown());
        QTRY_COMPARE(m_window->activeFocusItem(), field);
        QCOMPARE(field->property("text").toString(), QString()); // a fresh search each time
        ui_driving::typeText(m_window, u"toán"_s);
        QTRY_COMPARE(switcherRows().size(), 1);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!switcherShown());
        QTRY_COMPARE(m_window->activeFocusItem(), listSearch);
        QCOMPARE(home()->openConversationId(), m_group);

        // Carol, with whom Alice has no conversation: a person's row, and
        // Enter opens the direct conversation the server makes for the two.
        pressCtrlK();
        QTRY_VERIFY(switcherShown());
        ui_driving::typeText(m_window, u"carol"_s);
        QTRY_COMPARE(switcherRows().size(), 1);
        QCOMPARE(switcherRows()[0]->property("kind").toString(), u"contact"_s);
        QTest::keyClick(m_window, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!switcherShown());
        QTRY_VERIFY(home()->openConversationId() != m_group);
        const QString direct = home()->openConversationId();
        const auto row = m_server->store().conversation(direct.toLongLong());
        QVERIFY(row);
        QCOMPARE(row->type, devserver::ConversationKind::Direct);
        const qint64 carolId = m_server->store().userByUsername(u"carol"_s)->id;
        QVERIFY(m_server->store().memberIds(row->id).contains(carolId));
        QVERIFY(m_server->store().memberIds(row->id).contains(m_alice->userId().toLongLong()));

        // Now she is found through that conversation, once.
        pressCtrlK();
        QTRY_VERIFY(switcherShown());
        ui_driving::typeText(m_window, u"carol"_s);
        QTRY_COMPARE(switcherRows().size(), 1);
        QCOMPARE(switcherRows()[0]->property("kind").toString(), u"conversation"_s);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!switcherShown());

        // Not over a modal dialog.
        auto answer = showAppConfirm(*m_alice->app->dialogs(), u"Xoá"_s, u"Chắc chưa?"_s, u"Xoá"_s);
        QTRY_VERIFY(popupOpen(u"confirmDialog"_s));
        pressCtrlK();
        QVERIFY(!switcherShown());
        m_alice->app->dialogs()->dismissAll();
        QVERIFY(!QCoro::waitFor(std::move(answer)));
    }

    // Open requests from a launch or a second instance: an id the list does
    // not hold yet is looked for once more after a silent reload.
    void openRequests()
    {
        DesktopLaunch *launch = m_alice->app->launch();

        // A row of the list opens its conversation; the info column follows it.
        QTRY_VERIFY(find(u"conversationRow_"_s + m_group));
        click(find(u"conversationRow_"_s + m_group));
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QPointer<QQuickItem> pane = find(u"chatPane"_s);
        QVERIFY(pane);
        QVERIFY(!find(u"infoPanel"_s)->isVisible());
        QMetaObject::invokeMethod(pane, "toggleInfo");
        QTRY_VERIFY(find(u"infoPanel"_s)->isVisible());

        // Known only to the server: the silent reload finds it, a fresh pane opens.
        const ConversationPtr later =
            QCoro::waitFor(m_bob->list().createGroup(u"Nhóm Mai Vàng"_s, {m_alice->userId()}));
        QVERIFY(later);
        QTRY_VERIFY(m_alice->list().find(later->id));
        m_alice->list().removeConversation(later->id);
        QVERIFY(!m_alice->list().find(later->id));
        home()->setSelectedDestination(1);
        launch->requestOpenConversation(later->id);
        QTRY_COMPARE(home()->openConversationId(), later->id);
        QVERIFY(m_alice->list().find(later->id));
        QCOMPARE(home()->selectedDestination(), 0);
        QTRY_VERIFY(pane.isNull());
        QTRY_VERIFY(find(u"chatPane"_s));
        QVERIFY(find(u"infoPanel"_s)->isVisible()); // stays open for the new conversation
        QVERIFY(!launch->pendingConversationId);

        // Nowhere at all: the toast, and the open conversation stays.
        launch->requestOpenConversation(u"999999"_s);
        QTRY_COMPARE(m_alice->app->toast().message(), LaunchRequests::kNotFound);
        QVERIFY(m_alice->app->toast().isError());
        QCOMPARE(home()->openConversationId(), later->id);

        // The open conversation leaves the list: the empty state, no info column.
        m_alice->list().removeConversation(later->id);
        QTRY_VERIFY(find(u"emptyState"_s)->isVisible());
        QVERIFY(!find(u"infoPanel"_s)->isVisible());
        QVERIFY(!find(u"chatPane"_s));
    }

    // The conversation named by the launch that started the process opens
    // once the home has drawn its first frame.
    void launchRequestServedAtStart()
    {
        DesktopLaunch *launch = m_alice->app->launch();
        m_alice->app->mainApp()->resetTo(MainApp::Route::Login);
        QTRY_VERIFY(!home());
        launch->pendingConversationId = m_group;
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QVERIFY(!launch->pendingConversationId);
        QTRY_VERIFY(find(u"chatPane"_s));
    }

    // At start-up the list may not hold the requested conversation yet: the
    // home waits for the list's own load rather than asking for it twice,
    // and opens the conversation once it is there.
    void launchRequestWaitsForTheListLoading()
    {
        DesktopLaunch *launch = m_alice->app->launch();
        m_alice->app->mainApp()->resetTo(MainApp::Route::Login);
        QTRY_VERIFY(!home());
        m_alice->list().removeConversation(m_group);
        QVERIFY(!m_alice->list().find(m_group));
        m_server->hooks().resetCounts();
        m_server->hooks().delay(u"api/conversations"_s, 400, 1);
        launch->pendingConversationId = m_group;
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QTRY_VERIFY(find(u"chatPane"_s));
        QCOMPARE(m_server->hooks().requestCount(u"api/conversations"_s), 1);
    }

    // The rail as the theme draws it: brand blue, the selected destination
    // white on a pill of white at 22 %, the others white at 72 %; a click on
    // another destination moves all of it.
    void railColours()
    {
        const QColor brandBlue = QColor::fromRgba(0xFF1B72E8);
        const QColor white = QColor::fromRgba(0xFFFFFFFF);
        const QColor dimmed = QColor::fromRgba(0xB8FFFFFF);
        const QColor indicator = QColor::fromRgba(0x38FFFFFF);
        const auto colour = [this](const QString &name) {
            QQuickItem *item = find(name);
            return item ? item->property("color").value<QColor>() : QColor();
        };
        QQuickItem *avatar = find(u"railAvatar"_s);
        QVERIFY(avatar);
        for (const int selected : {0, 1}) {
            if (selected != 0)
                click(find(u"railDestination%1"_s.arg(selected)));
            QTRY_COMPARE(home()->property("selectedDestination").toInt(), selected);

            // What reaches the screen: the rail at the bottom of the window,
            // below the destinations, and the selected pill beside its icon,
            // white at 22 % over the blue.
            const QImage image = m_window->grabWindow();
            const QPointF avatarCentre = avatar->mapToScene(QPointF(avatar->width() / 2, 0));
            const QColor railDrawn = image.pixelColor(QPoint(int(avatarCentre.x()), m_window->height() - 10));
            QVERIFY2(drawnAs(railDrawn, brandBlue), qPrintable(railDrawn.name()));
            // The avatar keeps a light outline on the blue, whatever it shows.
            const QColor ringDrawn =
                image.pixelColor(avatar->mapToScene(QPointF(avatar->width() / 2, -1)).toPoint());
            QVERIFY2(ringDrawn.lightness() > 200, qPrintable(ringDrawn.name()));
            QQuickItem *pill = find(u"railIndicator%1"_s.arg(selected));
            QVERIFY(pill);
            const QColor pillDrawn =
                image.pixelColor(pill->mapToScene(QPointF(8, pill->height() / 2)).toPoint());
            const auto blend = [](int under) { return under + (255 - under) * 0x38 / 255; };
            const QColor expected(blend(brandBlue.red()), blend(brandBlue.green()), blend(brandBlue.blue()));
            QVERIFY2(
                drawnAs(pillDrawn, expected), qPrintable(pillDrawn.name() + u" for "_s + expected.name()));

            QCOMPARE(colour(u"navigationRail"_s), brandBlue);
            for (int i = 0; i < 3; ++i) {
                const QColor foreground = i == selected ? white : dimmed;
                QCOMPARE(colour(u"railLabel%1"_s.arg(i)), foreground);
                QCOMPARE(colour(u"railIcon%1"_s.arg(i)), foreground);
                QCOMPARE(
                    colour(u"railIndicator%1"_s.arg(i)), i == selected ? indicator : QColor(Qt::transparent));
            }
        }
    }

    // The information column lies on the window background like the side
    // panes, its title bar included, with its cards on it.
    void infoPanelOnTheWindowBackground()
    {
        home()->openConversation(m_group);
        QQuickItem *infoButton = nullptr;
        QTRY_VERIFY((infoButton = ui_driving::findShown(m_window, u"infoButton"_s)));
        ui_driving::clickWhenStill(m_window, infoButton);
        QQuickItem *panel = nullptr;
        QTRY_VERIFY((panel = ui_driving::findShown(m_window, u"conversationInfo"_s)));
        QQuickItem *column = find(u"infoPanel"_s);
        QTRY_VERIFY(column->width() > 0);
        const QImage image = m_window->grabWindow();
        for (const QPointF at :
            {QPointF(8, 6), QPointF(column->width() / 2, 6), QPointF(2, column->height() - 4)}) {
            const QColor drawn = image.pixelColor(column->mapToScene(at).toPoint());
            QVERIFY2(drawnAs(drawn, QColor::fromRgba(0xFFEDF0F4)), qPrintable(drawn.name()));
        }
    }

    // A display name is shown as it is written, markup and all: the rail's
    // tooltip draws it as plain text, so the <img> in it loads nothing.
    void railTooltipShowsTheNameAsWritten()
    {
        const QString name = u"<img src='http://127.0.0.1:1/x.png'>An"_s;
        m_server->createUser(u"an"_s, u"secret-pw"_s, name);
        Q_EMIT m_alice->app->api().onSessionExpired();
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QVERIFY(m_alice->signIn(u"an"_s));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());

        QQuickItem *avatar = find(u"railAvatar"_s);
        QVERIFY(avatar);
        QTest::mouseMove(
            m_window, avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
        QQuickItem *tip = nullptr;
        QTRY_VERIFY((tip = ui_driving::firstItem(
                         m_window->contentItem(), ui_driving::Which::Visible, [&](QQuickItem *item) {
                             return item->inherits("QQuickText") && item->property("text").toString() == name;
                         })));
        QCOMPARE(tip->property("textFormat").toInt(), int(Qt::PlainText));
        // Laid out as the whole string, not as a picture and two letters.
        const QFontMetricsF metrics(tip->property("font").value<QFont>());
        QVERIFY(tip->property("contentWidth").toReal() >= metrics.horizontalAdvance(name) * 0.9);
    }

    // Leaving the home puts the plain title back and drops the taskbar badge.
    void signOutClearsTheUnreadCount()
    {
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Chào"_s)));
        QTRY_COMPARE(m_window->title(), u"(1) VESK Chat"_s);
        m_taskbar.calls.clear();
        Q_EMIT m_alice->app->api().onSessionExpired();
        QTRY_COMPARE(route(), MainApp::Route::Login);
        QTRY_VERIFY(!home());
        QCOMPARE(m_window->title(), u"VESK Chat"_s);
        QVERIFY(m_taskbar.calls.contains(u"clear"_s));
        // Nothing is notified for the signed-out screen.
        focusElsewhere();
        MessageDto late;
        late.conversationId = m_group;
        late.senderId = m_bob->userId();
        late.content = u"Còn đó không?"_s;
        Q_EMIT m_alice->hub().onMessageReceived(late);
        QVERIFY(m_notifier.shown.isEmpty());
    }
};

QTEST_MAIN(TestUiHome)
#include "tst_ui_home.moc"
