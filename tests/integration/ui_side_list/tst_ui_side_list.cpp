// The conversation list pane as it runs: the real home screen offscreen,
// signed in as Alice against the reference server, with Bob on a second
// client. Groups are created, hidden and joined through the pane's own
// buttons, menus and dialogs.
#include "app_state_fixture.h"
#include "main_app.h"
#include "support/driving_ui.h"
#include "theme.h"
#include "viewmodels/selected_conversation_vm.h"
#include "views/home/desktop_home_controller.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/member_picker_request.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

class TestUiSideList : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<AppClient> m_alice;
    std::unique_ptr<AppClient> m_bob;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QString m_group;

    // Items inside popups and delegates are searched through the item tree.
    QQuickItem *find(const QString &name) { return ui_driving::find(m_window, name); }
    // The one on screen: a menu or dialog closed a moment ago may still
    // exist beside the one just opened.
    QQuickItem *shown(const QString &name) { return ui_driving::findShown(m_window, name); }
    // The entry of the open menu that reads `text`.
    QQuickItem *menuEntry(const QString &text)
    {
        const QList<QQuickItem *> entries =
            ui_driving::findAll(m_window->contentItem(), u"contextMenuItem"_s, ui_driving::Which::Visible);
        for (QQuickItem *entry : entries) {
            if (entry->property("text").toString() == text)
                return entry;
        }
        return nullptr;
    }
    DesktopHomeController *home()
    {
        return m_window->findChild<DesktopHomeController *>(u"homeController"_s);
    }
    QWindow *window() { return static_cast<QWindow *>(m_window); }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        ui_driving::click(window(), item, button);
    }
    void typeText(const QString &text) { ui_driving::typeText(window(), text); }
    void typeInto(const QString &field, const QString &text) { ui_driving::typeInto(m_window, field, text); }
    QString userId(const QString &name)
    {
        const QList<MemberDto> found = QCoro::waitFor(m_alice->app->api().searchUsers(name));
        return found.isEmpty() ? QString() : found.constFirst().userId;
    }
    ConversationPtr named(const ConversationListVM &list, const QString &name)
    {
        for (const ConversationPtr &c : list.state().conversations) {
            if (c->name == name)
                return c;
        }
        return nullptr;
    }
    // Dialogs and menus are popups: objects beside the item tree. One
    // closed a moment ago may still exist beside the one just opened.
    bool popupOpen(const QString &name)
    {
        if (!m_window)
            return false;
        const QList<QObject *> popups = m_window->findChildren<QObject *>(name);
        return std::any_of(popups.cbegin(), popups.cend(),
            [](const QObject *popup) { return popup->property("visible").toBool(); });
    }
    // Open and placed: a click may land on its entries.
    bool popupSettled(const QString &name)
    {
        if (!m_window)
            return false;
        const QList<QObject *> popups = m_window->findChildren<QObject *>(name);
        return std::any_of(popups.cbegin(), popups.cend(),
            [](const QObject *popup) { return popup->property("opened").toBool(); });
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
        m_window->resize(1280, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        QVERIFY(m_alice->signIn(u"alice"_s));
        QVERIFY(m_bob->signIn(u"bob"_s));
        const ConversationPtr group =
            QCoro::waitFor(m_bob->list().createGroup(u"Phòng Kế hoạch"_s, {m_alice->userId()}));
        QVERIFY(group);
        m_group = group->id;
        m_alice->app->mainApp()->replace(MainApp::Route::Home);
        QTRY_VERIFY(home());
        QTRY_VERIFY(find(u"conversationRow_"_s + m_group));
        QTRY_VERIFY(!find(u"navigator"_s)->property("busy").toBool()); // the page has slid in
        m_server->hooks().resetCounts();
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

    // "Tạo nhóm": the picker refuses a blank name, then a group of Alice, Bob
    // and Carol opens in the chat pane and reaches Bob's list.
    void createGroupOpensItAndReachesMembers()
    {
        const QString bob = m_bob->userId();
        const QString carol = userId(u"carol"_s);
        QVERIFY(!carol.isEmpty());

        click(find(u"createGroupButton"_s));
        QTRY_VERIFY(popupOpen(u"memberPickerDialog"_s));
        QTRY_VERIFY(find(u"groupNameField"_s)->hasActiveFocus());
        click(find(u"pickerConfirm"_s));
        QTRY_COMPARE(find(u"pickerError"_s)->property("text").toString(), u"Vui lòng nhập tên nhóm"_s);

        typeInto(u"groupNameField"_s, u"  Nhóm Triển khai "_s);
        typeInto(u"memberSearchField"_s, u"o"_s); // Bob and Carol
        QTRY_VERIFY(shown(u"pickerRow_"_s + carol));
        QTRY_VERIFY(shown(u"pickerRow_"_s + bob));
        click(shown(u"pickerRow_"_s + bob));
        click(shown(u"pickerRow_"_s + carol));
        QTRY_COMPARE(ui_driving::countVisible(m_window->contentItem(), u"memberChip"_s), 2);
        QVERIFY(!find(u"pickerError"_s)->isVisible()); // ticking cleared the message
        click(find(u"pickerConfirm"_s));

        QTRY_VERIFY(!popupOpen(u"memberPickerDialog"_s));
        QTRY_VERIFY(named(m_alice->list(), u"Nhóm Triển khai"_s));
        const ConversationPtr created = named(m_alice->list(), u"Nhóm Triển khai"_s);
        QTRY_COMPARE(home()->openConversationId(), created->id);
        QTRY_VERIFY(find(u"chatPane"_s));
        QTRY_VERIFY(named(m_bob->list(), u"Nhóm Triển khai"_s));
        QCOMPARE(created->members.value_or(QList<MemberDto> {}).size(), 3);
    }

    // A click on a card opens its conversation, read; a long press opens
    // the card's menu and nothing else.
    void clickOpensLongPressShowsMenu()
    {
        QQuickItem *card = find(u"conversationRow_"_s + m_group);
        QTRY_VERIFY(card->isVisible());
        click(card);
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QTRY_VERIFY(find(u"chatPane"_s));
        QCOMPARE(m_alice->list().find(m_group)->unreadCount, 0);

        // A long press opens the card's menu instead, and opens nothing.
        m_alice->app->selectedConversation()->clear();
        QTRY_VERIFY(!find(u"chatPane"_s));
        const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
        QTest::mousePress(window(), Qt::LeftButton, {}, centre);
        QTRY_VERIFY(popupOpen(u"contextMenu"_s));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, centre);
        QTest::qWait(100);
        QVERIFY(home()->openConversationId().isEmpty());
        QVERIFY(popupOpen(u"contextMenu"_s));
    }

    // The card's menu asks first: "Hủy" changes nothing, "Xoá" hides it.
    void hideConversationAfterConfirming()
    {
        const QString hidePath = u"api/conversations/"_s + m_group + u"/hide"_s;
        const int rowsBefore = find(u"conversationList"_s)->property("count").toInt();
        for (const bool confirm : {false, true}) {
            // A machine busy enough to hold a release past the long-press
            // time turns a click into no tap at all: the menu is opened and
            // its entry chosen again then.
            for (int attempt = 0; attempt < 3 && !popupOpen(u"confirmDialog"_s); ++attempt) {
                if (!popupSettled(u"contextMenu"_s)) {
                    click(find(u"conversationRow_"_s + m_group), Qt::RightButton);
                    if (!QTest::qWaitFor([this] { return popupSettled(u"contextMenu"_s); }, 2000))
                        continue;
                }
                QQuickItem *entry = menuEntry(u"Xoá cuộc trò chuyện"_s);
                QVERIFY(entry);
                click(entry);
                (void)QTest::qWaitFor([this] { return popupOpen(u"confirmDialog"_s); }, 2000);
            }
            QVERIFY(popupOpen(u"confirmDialog"_s));
            QObject *request = m_alice->app->dialogs()->current();
            QVERIFY(request);
            QCOMPARE(request->property("message").toString(),
                u"Các tin nhắn hiện có trong \"Phòng Kế hoạch\" sẽ bị xoá ở phía bạn"_s);
            QVERIFY(request->property("danger").toBool());
            QTRY_VERIFY(shown(u"confirmButton"_s));
            click(shown(confirm ? u"confirmButton"_s : u"cancelButton"_s));
            QTRY_VERIFY(!m_alice->app->dialogs()->current());
            QTRY_VERIFY(!popupOpen(u"confirmDialog"_s));
            if (!confirm) {
                QTest::qWait(200);
                QVERIFY(m_alice->list().find(m_group));
                QVERIFY(find(u"conversationRow_"_s + m_group)->isVisible());
                QCOMPARE(find(u"conversationList"_s)->property("count").toInt(), rowsBefore);
                QCOMPARE(m_server->hooks().counts().value(hidePath), 0);
            }
        }
        QTRY_VERIFY(!m_alice->list().find(m_group));
        QTRY_COMPARE(find(u"conversationList"_s)->property("count").toInt(), rowsBefore - 1);
        // Its card is gone (or parked in the list's pool of reusable cards).
        QQuickItem *card = find(u"conversationRow_"_s + m_group);
        QVERIFY(!card || !card->isVisible());
    }

    // The card's menu acts on the conversation it was opened on, though the
    // list scrolled under the open menu and gave the card to another one.
    void cardMenuActsOnItsConversationAfterScrolling()
    {
        QQuickItem *list = find(u"conversationList"_s);
        const int rowsBefore = list->property("count").toInt();
        QString newest;
        for (int i = 0; i < 24; ++i) {
            const ConversationPtr group =
                QCoro::waitFor(m_bob->list().createGroup(u"Nhóm cuộn %1"_s.arg(i), {m_alice->userId()}));
            QVERIFY(group);
            newest = group->id;
        }
        QTRY_COMPARE(list->property("count").toInt(), rowsBefore + 24);
        QQuickItem *card = nullptr;
        QTRY_VERIFY((card = find(u"conversationRow_"_s + newest)) && card->isVisible());
        QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
        ui_driving::clickWhenStill(window(), card, Qt::RightButton);
        QTRY_VERIFY(popupSettled(u"contextMenu"_s));

        // Beside the menu, which opened to the right of the pointer.
        const QPointF beside(6, list->height() - 20);
        for (int notch = 0; notch < 10; ++notch) {
            ui_driving::wheel(window(), list, -1, beside);
            QVERIFY(QTest::qWaitFor([list] { return !list->property("moving").toBool(); }, 5000));
        }
        QVERIFY(popupOpen(u"contextMenu"_s));
        QVERIFY(card->property("conversationId").toString() != newest || !card->isVisible());
        QQuickItem *entry = menuEntry(u"Xoá cuộc trò chuyện"_s);
        QVERIFY(entry);
        click(entry);
        QTRY_VERIFY(popupOpen(u"confirmDialog"_s));
        QObject *request = m_alice->app->dialogs()->current();
        QVERIFY(request);
        QCOMPARE(request->property("message").toString(),
            u"Các tin nhắn hiện có trong \"Nhóm cuộn 23\" sẽ bị xoá ở phía bạn"_s);
        QTRY_VERIFY(shown(u"confirmButton"_s));
        click(shown(u"confirmButton"_s));
        QTRY_VERIFY(!m_alice->list().find(newest));
        QCOMPARE(m_server->hooks().counts().value(u"api/conversations/"_s + newest + u"/hide"_s), 1);
        QTRY_COMPARE(list->property("count").toInt(), rowsBefore + 23);
    }

    // "Tham gia nhóm trao đổi": the first type is taken, the code is cleaned
    // as it is typed, Enter joins and the group opens.
    void joinSourceGroupByTypeAndCode()
    {
        click(find(u"joinSourceButton"_s));
        QTRY_VERIFY(popupOpen(u"joinSourceDialog"_s));
        QTRY_VERIFY(find(u"sourceCodeField"_s) && find(u"sourceCodeField"_s)->isVisible());
        QQuickItem *code = find(u"sourceCodeField"_s);
        QCOMPARE(code->property("placeholderText").toString(), u"Nhập mã dự án"_s);
        QTRY_VERIFY(code->hasActiveFocus());
        typeText(u"hd 42"_s);
        QCOMPARE(code->property("text").toString(), u"HD42"_s);
        QTest::keyClick(window(), Qt::Key_Return);

        QTRY_VERIFY(!popupOpen(u"joinSourceDialog"_s));
        QTRY_VERIFY(named(m_alice->list(), u"Dự án HD42"_s));
        QTRY_COMPARE(home()->openConversationId(), named(m_alice->list(), u"Dự án HD42"_s)->id);
        QTRY_VERIFY(find(u"chatPane"_s));
    }

    // Typing quickly searches once, for the last text; people the caller
    // excludes never show, even when the server returns them.
    void pickerDebouncesAndExcludes()
    {
        auto answer = showMemberPickerDialog(*m_alice->app->dialogs(), m_alice->app->api(),
            u"Thêm thành viên"_s, u"Thêm"_s, false, {m_bob->userId()});
        QTRY_VERIFY(popupOpen(u"memberPickerDialog"_s));
        QVERIFY(!find(u"groupNameField"_s)->isVisible());
        QTRY_VERIFY(find(u"memberSearchField"_s)->hasActiveFocus());
        QCOMPARE(find(u"pickerEmpty"_s)->property("text").toString(), u"Nhập tên để tìm người"_s);

        typeText(u"anh"_s);
        QTRY_COMPARE(find(u"pickerEmpty"_s)->property("text").toString(), u"Không tìm thấy"_s);
        QTRY_COMPARE(m_server->hooks().requestCount(u"api/users/search"_s), 1);
        QTest::qWait(400);
        QCOMPARE(m_server->hooks().requestCount(u"api/users/search"_s), 1);
        QVERIFY(find(u"pickerEmpty"_s)->isVisible());

        find(u"memberSearchField"_s)->setProperty("text", u"o"_s); // Bob and Carol match
        const QString carol = userId(u"carol"_s);
        QTRY_VERIFY(shown(u"pickerRow_"_s + carol));
        QVERIFY(!find(u"pickerRow_"_s + m_bob->userId()));

        click(shown(u"pickerRow_"_s + carol));
        click(find(u"pickerConfirm"_s));
        const std::optional<MemberPickerResult> result = QCoro::waitFor(std::move(answer));
        QVERIFY(result);
        QCOMPARE(result->groupName, QString());
        QCOMPARE(result->members.size(), 1);
        QCOMPARE(result->members[0].userId, carol);
    }

    // Once the lists have come in, no loading indicator is left at home: a stopped indicator of
    // the style fades out over a quarter second even while hidden, and each step of that is a
    // frame of the whole window on the GPU path, on a screen where nothing changes. The
    // conversation list's shows again while it reloads.
    void loadingIndicatorsAreGoneOnceTheListsAreIn()
    {
        const std::function<int(QQuickItem *)> indicators = [&indicators](QQuickItem *item) {
            int n = item->inherits("QQuickBusyIndicator") ? 1 : 0;
            for (QQuickItem *child : item->childItems())
                n += indicators(child);
            return n;
        };
        QQuickItem *home = m_window->contentItem();
        QTRY_COMPARE(indicators(home), 0);
        m_alice->list().loadConversations(false);
        QVERIFY(m_alice->list().isLoading());
        QVERIFY(ui_driving::visible(find(u"listLoading"_s)));
        QTRY_VERIFY(!m_alice->list().isLoading());
        QTRY_VERIFY(find(u"conversationRow_"_s + m_group));
        QCOMPARE(indicators(home), 0);
    }

    // The card's unread pill shows the count, and is hidden at 0: before
    // any message, and again once the conversation is opened and read.
    void unreadPillHiddenAtZero()
    {
        const QString cardName = u"conversationRow_"_s + m_group;
        // Asked for each time: a message moves the card, which may make it anew.
        const auto pill = [&]() -> QQuickItem * {
            QQuickItem *card = find(cardName);
            return card ? ui_driving::findAll(card, u"unreadPill"_s).value(0) : nullptr;
        };
        const auto pillShows = [&](const QString &text) {
            QQuickItem *shownPill = pill();
            return ui_driving::visible(shownPill) && !shownPill->childItems().isEmpty() &&
                shownPill->childItems().constFirst()->property("text").toString() == text;
        };
        QCOMPARE(m_alice->list().find(m_group)->unreadCount, 0);
        QTRY_VERIFY(pill() && ui_driving::visible(find(cardName)));
        QVERIFY(!ui_driving::visible(pill()));

        for (const QString &text : {u"Chào Alice"_s, u"Họp lúc 9 giờ nhé"_s}) {
            // A named request: GCC 12 destroys a braced temporary inside co_await twice.
            SendMessageRequest request {m_group, text};
            QVERIFY(QCoro::waitFor(m_bob->hub().sendMessage(request)));
        }
        QTRY_COMPARE(m_alice->list().find(m_group)->unreadCount, 2);
        QTRY_VERIFY(pillShows(u"2"_s));

        ui_driving::clickWhenStill(window(), find(cardName));
        QTRY_COMPARE(home()->openConversationId(), m_group);
        QTRY_COMPARE(m_alice->list().find(m_group)->unreadCount, 0);
        QTRY_VERIFY(pill() && !ui_driving::visible(pill()));
        QVERIFY(ui_driving::visible(find(cardName)));
    }
};

QTEST_MAIN(TestUiSideList)
#include "tst_ui_side_list.moc"
