// The home screen used from the keyboard alone: the real QML offscreen,
// signed in as Alice against the reference server, with Bob writing to a
// group of the two. Every action is a key pressed on the window; the focus
// is read where Qt keeps it, the outcome where the server keeps it.
#include "app_state_fixture.h"
#include "main_app.h"
#include "models/hub_requests.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_search.h"
#include "viewmodels/chat_timeline.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/message_list_model.h"
#include "views/chat/message_list_keys.h"
#include "views/home/desktop_home_controller.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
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

} // namespace

class TestUiKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_group;
    QString m_other;

    template<typename T = QQuickItem>
    T *find(const QString &name)
    {
        return ui_driving::find<T>(m_window, name);
    }
    DesktopHomeController *home() { return find<DesktopHomeController>(u"homeController"_s); }
    QQuickItem *focusItem() const { return m_window->activeFocusItem(); }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, Qt::Key(k), modifiers);
    }
    // The region of the window an item lies in, by the region's objectName.
    static QString regionOf(const QQuickItem *item)
    {
        static const QStringList regions {u"navigationRail"_s, u"sidePane"_s, u"titleRow"_s, u"searchBar"_s,
            u"messageList"_s, u"composer"_s, u"infoPanel"_s};
        for (const QQuickItem *p = item; p; p = p->parentItem()) {
            if (regions.contains(p->objectName()))
                return p->objectName();
        }
        return item ? u"elsewhere"_s : u"nothing"_s;
    }
    bool inside(const QString &name) { return regionOf(focusItem()) == name; }
    // The regions one Tab (or Shift+Tab) after another goes through, each
    // once in a row, until the focus is back in `start`'s region.
    QStringList regionsRound(bool forward)
    {
        const QString start = regionOf(focusItem());
        QStringList seen {start};
        for (int i = 0; i < 60; ++i) {
            key(forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            const QString now = regionOf(focusItem());
            if (!focusItem() || !ui_driving::visible(focusItem()))
                return {u"lost to an invisible item"_s};
            if (now != seen.constLast())
                seen << now;
            if (seen.size() > 1 && now == start)
                break;
        }
        return seen;
    }
    bool popupOpen(const QString &name)
    {
        const QList<QObject *> popups = m_window->findChildren<QObject *>(name);
        return std::any_of(popups.cbegin(), popups.cend(),
            [](const QObject *popup) { return popup->property("visible").toBool(); });
    }
    bool menuOpen()
    {
        QQuickItem *list = find(u"messageList"_s);
        return list && list->parentItem()->parentItem()->property("menuOpen").toBool();
    }
    bool emojiOpen() { return find(u"emojiButton"_s)->property("open").toBool(); }
    ChatVM *chat() { return m_alice->app->chats()->find(m_group).get(); }
    // Beside the list, in the list's region (its holder's parent).
    MessageListKeys *listKeys()
    {
        QQuickItem *list = find(u"messageList"_s);
        QQuickItem *region = list && list->parentItem() ? list->parentItem()->parentItem() : nullptr;
        return region ? region->findChild<MessageListKeys *>(u"messageListKeys"_s) : nullptr;
    }
    QString currentText()
    {
        MessageListModel *model = chat()->timeline()->messageModel();
        const int row = listKeys() ? listKeys()->currentRow() : -1;
        return row >= 0 ? model->at(row).content : QString();
    }
    // The message list's keys from a fresh start: Tab from the header's last
    // button lands in the list, on the newest message.
    void tabIntoMessages()
    {
        find(u"infoButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_VERIFY(inside(u"messageList"_s));
    }
    // The group open from the keyboard: the list gets the focus with Tab,
    // Enter opens its current card, the group with Bob's latest.
    void openGroup()
    {
        find(u"conversationSearch"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_VERIFY(inside(u"sidePane"_s));
        QCOMPARE(focusItem()->property("conversationId").toString(), m_group);
        key(Qt::Key_Return);
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QTRY_COMPARE(focusItem(), find(u"messageField"_s));
        QTRY_VERIFY(chat() && chat()->timeline()->messageModel()->rowCount() >= 3);
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::loadFonts(); }

    // Alice at home with two groups from Bob; the one written to last
    // ("Phòng Kế hoạch", three messages) is at the top of her list.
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
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(static_cast<QWindow *>(m_window)));
        QTRY_COMPARE(m_alice->app->mainApp()->currentRoute(), MainApp::Route::Login);
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        const ConversationPtr other =
            QCoro::waitFor(m_bob->list().createGroup(u"Nhóm Kế toán"_s, {m_alice->userId()}));
        QVERIFY(other);
        m_other = other->id;
        const ConversationPtr group =
            QCoro::waitFor(m_bob->list().createGroup(u"Phòng Kế hoạch"_s, {m_alice->userId()}));
        QVERIFY(group);
        m_group = group->id;
        for (const QString &text : {u"Một"_s, u"Hai"_s, u"Ba"_s})
            QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, text)));
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool());
        QTRY_VERIFY(m_alice->list().find(m_group) && m_alice->list().find(m_other));
        QTRY_VERIFY(find(u"conversationRow_"_s + m_group));
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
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

    // Tab goes round the regions in one order and Shift+Tab the other way,
    // never onto an item that is not shown; the arrows and Enter open the
    // other conversation, and the focus is in its composer.
    void tabOrderAndArrowsOpenAConversation()
    {
        openGroup();
        find(u"infoButton"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_VERIFY(find(u"closeInfoButton"_s) && ui_driving::visible(find(u"closeInfoButton"_s)));

        find(u"railAvatar"_s)->forceActiveFocus(Qt::TabFocusReason);
        const QStringList forward {u"navigationRail"_s, u"sidePane"_s, u"titleRow"_s, u"messageList"_s,
            u"composer"_s, u"infoPanel"_s, u"navigationRail"_s};
        QCOMPARE(regionsRound(true), forward);
        QStringList backward = forward;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(regionsRound(false), backward);

        // The arrows go from card to card and Enter opens the one chosen.
        find(u"conversationSearch"_s)->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Tab);
        QTRY_VERIFY(inside(u"sidePane"_s));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusItem()->property("conversationId").toString(), m_other);
        key(Qt::Key_Return);
        QTRY_COMPARE(home()->openConversationId(), m_other);
        QTRY_COMPARE(focusItem(), find(u"messageField"_s));
    }

    // Shift+F10 (or the Menu key) opens the menu of the focused message; the
    // arrows and Enter pin it, at the server. The message stays the focused
    // one while Bob's new message comes in below it.
    void menuKeyPinsTheFocusedMessage_data()
    {
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    }
    void menuKeyPinsTheFocusedMessage()
    {
        QFETCH(int, menuKey);
        QFETCH(int, modifiers);
        openGroup();
        tabIntoMessages();
        QTRY_COMPARE(currentText(), u"Ba"_s);
        key(Qt::Key_Up);
        QTRY_COMPARE(currentText(), u"Hai"_s);
        const QString id = listKeys()->currentMessageId();
        const int rows = chat()->timeline()->messageModel()->rowCount();
        QVERIFY(QCoro::waitFor(send(m_bob->hub(), m_group, u"Bốn"_s)));
        QTRY_COMPARE(chat()->timeline()->messageModel()->rowCount(), rows + 1);
        QCOMPARE(listKeys()->currentMessageId(), id);
        QCOMPARE(currentText(), u"Hai"_s);
        // The focus is on the row that shows the message, not another.
        QTRY_COMPARE(focusItem()->property("messageId").toString(), id);

        key(menuKey, Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(menuOpen());
        // Down to "Ghim", one entry at a time.
        for (int i = 0; i < 8 && focusItem()->property("text").toString() != u"Ghim"_s; ++i)
            key(Qt::Key_Down);
        QCOMPARE(focusItem()->property("text").toString(), u"Ghim"_s);
        key(Qt::Key_Return);
        QTRY_VERIFY(!menuOpen());
        QTRY_VERIFY(m_server->store().isPinned(id.toLongLong()));
        QTRY_VERIFY(inside(u"messageList"_s));
    }

    // Escape closes the innermost thing first: the emoji picker over the
    // search, then the search; a dialog opened from a message's menu, with
    // the focus back on the message list.
    void escapeClosesTheInnermostFirst()
    {
        openGroup();
        key(Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(find(u"searchBar"_s)->isVisible());
        QTRY_COMPARE(focusItem(), find(u"searchField"_s));
        QQuickItem *emoji = find(u"emojiButton"_s);
        emoji->forceActiveFocus(Qt::TabFocusReason);
        key(Qt::Key_Space);
        QTRY_VERIFY(emojiOpen());
        QTRY_VERIFY(find(u"emojiGrid"_s) && find(u"emojiGrid"_s)->hasActiveFocus());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!emojiOpen());
        QVERIFY(find(u"searchBar"_s)->isVisible());
        QTRY_VERIFY(focusItem() && inside(u"composer"_s));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find(u"searchBar"_s)->isVisible());
        QVERIFY(!chat()->search()->isSearching());

        tabIntoMessages();
        key(Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menuOpen());
        for (int i = 0; i < 8 && focusItem()->property("text").toString() != u"Chuyển tiếp"_s; ++i)
            key(Qt::Key_Down);
        key(Qt::Key_Return);
        QTRY_VERIFY(find(u"forwardDialog"_s) || popupOpen(u"forwardDialog"_s));
        QTRY_VERIFY(focusItem() && regionOf(focusItem()) == u"elsewhere"_s);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!popupOpen(u"forwardDialog"_s));
        QTRY_VERIFY(inside(u"messageList"_s));
    }
};

QTEST_MAIN(TestUiKeyboard)
#include "tst_ui_keyboard.moc"
