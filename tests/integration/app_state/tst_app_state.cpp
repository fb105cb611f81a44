#include "app_state_fixture.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_timeline.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/message_list_model.h"
#include "viewmodels/online_users_vm.h"
#include "viewmodels/signalr_connected_vm.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList names(const ConversationListVM &list)
{
    QStringList out;
    for (const auto &c : list.state().conversations)
        out << c->name;
    return out;
}

QCoro::Task<bool> send(SignalRService &hub, QString conversationId, QString text)
{
    // A named request: GCC 12 destroys a braced temporary inside co_await twice.
    SendMessageRequest request {conversationId, text};
    co_return co_await hub.sendMessage(request);
}

const MessageDto *lastMessage(const ChatVM &chat)
{
    return chat.state().messages.isEmpty() ? nullptr : &chat.state().messages.constLast();
}

QString lastContent(const ChatVM &chat)
{
    const MessageDto *m = lastMessage(chat);
    return m ? m->content : QString();
}

std::shared_ptr<ChatVM> openChat(AppClient &client, const QString &conversationId)
{
    std::shared_ptr<ChatVM> chat = client.app->chats()->acquire(conversationId);
    chat->composer()->typingStopMs = 200;
    chat->search()->searchDebounceMs = 10;
    if (!QTest::qWaitFor([&] { return !chat->state().isLoading; }, 5000))
        return nullptr;
    return chat;
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;

private Q_SLOTS:
    void init()
    {
        m_server = startDevServer();
        QVERIFY(m_server);
    }
    void cleanup() { m_server.reset(); }

    // Group life seen from the conversation lists of three signed-in users.
    void listsFollowTheServer()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl()), carol(m_server->baseUrl());
        alice.session.avatarUrl = u"/files/previous-user.png"_s;
        alice.app->currentUser()->reSyncAvatar();
        QVERIFY(alice.signIn(u"alice"_s));
        // The sign-in brought Alice's own avatar address to the avatar state.
        QCOMPARE(alice.app->currentUser()->avatarUrl(), alice.session.avatarUrl);
        QVERIFY(alice.session.avatarUrl != u"/files/previous-user.png"_s);
        QVERIFY(bob.signIn(u"bob"_s));
        QVERIFY(carol.signIn(u"carol"_s));
        QAbstractItemModelTester tester(
            bob.app->conversationModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(bob.app->conversationModel(), &QAbstractItemModel::modelReset);

        // Carol writes to Bob directly first.
        ConversationDto direct = *QCoro::waitFor(carol.hub().openDirectConversation(bob.userId()));
        carol.list().addOrUpdateConversation(std::make_shared<ConversationDto>(direct));
        QVERIFY(QCoro::waitFor(send(carol.hub(), direct.id, u"Chào Bob"_s)));
        QTRY_VERIFY(bob.list().find(direct.id));
        QTRY_COMPARE(bob.list().find(direct.id)->unreadCount, 1);

        // Alice makes a group with both: it reaches their lists.
        const ConversationPtr group =
            QCoro::waitFor(alice.list().createGroup(u"Dự án Sao Mai"_s, {bob.userId(), carol.userId()}));
        QVERIFY(group);
        QCOMPARE(alice.list().state().conversations.first(), group);
        QTRY_VERIFY(bob.list().find(group->id));
        QTRY_VERIFY(carol.list().find(group->id));

        // A message moves the group to the top of Bob's list, counted once;
        // Alice's own message is not unread for her.
        // (A new group may already stand first, so wait for the message itself.)
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Họp lúc 9 giờ"_s)));
        QTRY_VERIFY(bob.list().find(group->id)->lastMessage &&
            bob.list().find(group->id)->lastMessage->content == u"Họp lúc 9 giờ"_s);
        const ConversationPtr bobsGroup = bob.list().find(group->id);
        QCOMPARE(names(bob.list()).first(), u"Dự án Sao Mai"_s);
        QCOMPARE(bobsGroup->unreadCount, 1);
        QCOMPARE(bob.list().totalUnread(), 2);
        QTRY_COMPARE(alice.list().find(group->id)->lastMessage->content, u"Họp lúc 9 giờ"_s);
        QCOMPARE(alice.list().find(group->id)->unreadCount, 0);
        QCOMPARE(
            bob.app->conversationModel()->index(0, 0).data(ConversationListModel::UnreadCountRole).toInt(),
            1);

        // Locking reaches the shared record.
        QVERIFY(m_server->setConversationLocked(group->id.toLongLong(), true));
        QTRY_VERIFY(bob.list().find(group->id)->isLocked);
        QVERIFY(m_server->setConversationLocked(group->id.toLongLong(), false));
        QTRY_VERIFY(!bob.list().find(group->id)->isLocked);

        // Alice removes Carol: the group leaves Carol's list only.
        QVERIFY(QCoro::waitFor(alice.hub().removeMemberFromGroup(group->id, carol.userId())));
        QTRY_VERIFY(!carol.list().find(group->id));
        QVERIFY(bob.list().find(group->id));
        QCOMPARE(resets.size(), 0);
    }

    // Hub events that reach Bob's list while a silent reload of it is on its
    // way, in the orders a busy machine produces: the server's delay and hold
    // hooks force each order, so the outcome never depends on timing.
    void eventsDuringReload_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("group created, written to and locked; answer made before all") << u"created"_s;
        QTest::newRow("removed from a group; answer made before") << u"removed"_s;
        QTest::newRow("messages missed while away, one more; answer made between") << u"missed"_s;
        QTest::newRow("message; answer made after it") << u"after"_s;
    }
    void eventsDuringReload()
    {
        QFETCH(QString, order);
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const QString listPath = u"api/conversations"_s;
        devserver::TestHooks &hooks = m_server->hooks();
        ConversationPtr group;
        if (order != u"created") {
            group = QCoro::waitFor(alice.list().createGroup(u"Phòng Kế hoạch"_s, {bob.userId()}));
            QVERIFY(group);
            QTRY_VERIFY(bob.list().find(group->id));
        }
        // Reloads the sign-in and the group's first events started are over:
        // the next list request is the test's.
        QTRY_VERIFY(!alice.list().isSyncing() && !bob.list().isSyncing());
        const auto heldAnswerMade = [&] {
            return QTest::qWaitFor([&] { return m_server->heldCount() == 1; });
        };

        if (order == u"created") {
            hooks.hold(listPath);
            QCoro::Task<> reload = bob.list().loadConversations(true);
            QVERIFY(heldAnswerMade());
            group = QCoro::waitFor(alice.list().createGroup(u"Phòng Kế hoạch"_s, {bob.userId()}));
            QVERIFY(group);
            QTRY_VERIFY(bob.list().find(group->id));
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Tài liệu đã gửi"_s)));
            QTRY_VERIFY(bob.list().find(group->id)->lastMessage);
            QVERIFY(m_server->setConversationLocked(group->id.toLongLong(), true));
            QTRY_VERIFY(bob.list().find(group->id)->isLocked);
            QCOMPARE(m_server->releaseHeld(), 1);
            awaitTask(std::move(reload));
            QTRY_VERIFY(!bob.list().isSyncing());
            const ConversationPtr record = bob.list().find(group->id);
            QVERIFY(record);
            QCOMPARE(bob.list().state().conversations.first(), record);
            QVERIFY(record->isLocked);
            QCOMPARE(record->lastMessage->content, u"Tài liệu đã gửi"_s);
            QCOMPARE(record->unreadCount, 1);
            QCOMPARE(bob.list().totalUnread(), 1);
        } else if (order == u"removed") {
            hooks.hold(listPath);
            QCoro::Task<> reload = bob.list().loadConversations(true);
            QVERIFY(heldAnswerMade());
            QVERIFY(QCoro::waitFor(alice.hub().removeMemberFromGroup(group->id, bob.userId())));
            QTRY_VERIFY(!bob.list().find(group->id));
            QCOMPARE(m_server->releaseHeld(), 1);
            awaitTask(std::move(reload));
            QTRY_VERIFY(!bob.list().isSyncing());
            QVERIFY(!bob.list().find(group->id));
            QCOMPARE(bob.list().count(), 0);
        } else if (order == u"missed") {
            // Two messages while Bob is away; the reload after his return is
            // made then, and a third message comes before its answer.
            bob.policy->delayMs = 300;
            m_server->dropHubConnections(false, true, bob.userId().toLongLong());
            QTRY_VERIFY(!bob.hub().isConnected());
            hooks.hold(listPath);
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Một"_s)));
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Hai"_s)));
            QTRY_VERIFY(bob.hub().isConnected());
            QVERIFY(heldAnswerMade());
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Ba"_s)));
            QTRY_COMPARE(bob.list().find(group->id)->lastMessage.value_or(MessageDto {}).content, u"Ba"_s);
            QCOMPARE(m_server->releaseHeld(), 1);
            QTRY_COMPARE(bob.list().find(group->id)->unreadCount, 3);
            QCOMPARE(bob.list().find(group->id)->lastMessage->content, u"Ba"_s);
            QCOMPARE(bob.list().totalUnread(), 3);
        } else {
            // The answer is made late, when the message is already counted.
            hooks.delay(listPath, 400);
            QCoro::Task<> reload = bob.list().loadConversations(true);
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Đã nhận"_s)));
            awaitTask(std::move(reload));
            QTRY_COMPARE(
                bob.list().find(group->id)->lastMessage.value_or(MessageDto {}).content, u"Đã nhận"_s);
            QCOMPARE(bob.list().find(group->id)->unreadCount, 1);
            QCOMPARE(bob.list().totalUnread(), 1);
        }
    }

    // Alice and Bob in one group, Bob's chat open: every change made through
    // Alice's chat reaches Bob's through the server.
    void openChatsFollowEachOther()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const ConversationPtr group =
            QCoro::waitFor(alice.list().createGroup(u"Nhóm Mai Vàng"_s, {bob.userId()}));
        QVERIFY(group);
        QTRY_VERIFY(bob.list().find(group->id));
        const std::shared_ptr<ChatVM> a = openChat(alice, group->id);
        const std::shared_ptr<ChatVM> b = openChat(bob, group->id);
        QVERIFY(a && b);
        QAbstractItemModelTester tester(
            b->timeline()->messageModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy resets(b->timeline()->messageModel(), &QAbstractItemModel::modelReset);
        QCOMPARE(bob.list().openConversationId(), std::optional(group->id));

        // Typing, then sending: the line appears and goes at once.
        QSignalSpy aFailures(a->actions(), &ChatActions::actionFailed);
        QSignalSpy bFailures(b->actions(), &ChatActions::actionFailed);
        a->composer()->setMessageText(u"Chào Bob"_s);
        a->composer()->onTyping();
        QTRY_COMPARE(b->state().typingText, u"Alice Nguyễn đang nhập…"_s);
        a->composer()->sendMessage();
        QCOMPARE(a->composer()->messageText(), QString());
        QTRY_COMPARE(b->state().typingText, QString());
        QTRY_COMPARE(lastContent(*b), u"Chào Bob"_s);
        QTRY_COMPARE(lastContent(*a), u"Chào Bob"_s); // the server's echo
        QCOMPARE(b->timeline()->messageModel()->index(0, 0).data(Qt::DisplayRole).toString(), u"Chào Bob"_s);
        // Open on Bob's side: not unread, and the server was told so.
        QCOMPARE(bob.list().find(group->id)->unreadCount, 0);
        QTRY_COMPARE(bob.list().totalUnread(), 0);
        // (The read mark travels over the hub, the reload over REST: poll.)
        QVERIFY(QTest::qWaitFor(
            [&] {
                awaitTask(bob.list().loadConversations(true));
                return bob.list().find(group->id)->unreadCount == 0;
            },
            3000));

        // Edit, reaction, pin.
        const MessageDto sent = *lastMessage(*a);
        a->actions()->editMessage(sent.id, u"Chào Bob, họp lúc 9 giờ nhé"_s);
        QTRY_COMPARE(lastContent(*b), u"Chào Bob, họp lúc 9 giờ nhé"_s);
        QVERIFY(lastMessage(*b)->isEdited);
        b->actions()->toggleReaction(lastMessage(*b)->id, u"❤️"_s);
        QTRY_COMPARE(lastMessage(*a)->reactions.size(), 1);
        QCOMPARE(lastMessage(*a)->reactions.first().count, 1);
        QVERIFY(!lastMessage(*a)->reactions.first().hasReacted);
        QTRY_VERIFY(!lastMessage(*b)->reactions.isEmpty());
        QVERIFY(lastMessage(*b)->reactions.first().hasReacted);
        a->actions()->togglePin(lastMessage(*a)->id);
        QTRY_COMPARE(b->state().pinnedMessages.size(), 1);
        QVERIFY(b->state().isPinned(sent.id));

        // A reply to it, then its deletion: the quote follows.
        b->composer()->setReply(lastMessage(*b)->id);
        b->composer()->setMessageText(u"Em sẽ có mặt"_s);
        b->composer()->sendMessage();
        QTRY_COMPARE(lastContent(*a), u"Em sẽ có mặt"_s);
        QCOMPARE(lastMessage(*a)->replyToMessageId, std::optional(sent.id));
        a->actions()->deleteMessage(sent.id);
        QTRY_VERIFY(b->messageById(sent.id)->isDeleted);
        QCOMPARE(b->messageById(sent.id)->content, kDeletedMessageText);
        QTRY_COMPARE(lastMessage(*b)->replyToContent, std::optional(kDeletedMessageText));

        // Locking: Bob's reply is dropped and his send refused, the text kept.
        b->composer()->setReply(lastMessage(*b)->id);
        QVERIFY(b->composer()->hasReply());
        QVERIFY(m_server->setConversationLocked(group->id.toLongLong(), true));
        QTRY_VERIFY(b->isLocked());
        QVERIFY(bob.list().find(group->id)->isLocked);
        QVERIFY(!b->composer()->hasReply());
        b->composer()->setMessageText(u"Còn gửi được không?"_s);
        b->composer()->sendMessage();
        QCOMPARE(b->composer()->messageText(), u"Còn gửi được không?"_s);
        QVERIFY(m_server->setConversationLocked(group->id.toLongLong(), false));
        QTRY_VERIFY(!b->isLocked());

        // Rename reaches Bob's list and his open chat's record.
        a->group()->renameGroup(u"  Nhóm Hoa Đào "_s);
        QTRY_COMPARE(bob.list().find(group->id)->name, u"Nhóm Hoa Đào"_s);
        QTRY_COMPARE(b->conversationName(), u"Nhóm Hoa Đào"_s);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(aFailures.size(), 0);
        QCOMPARE(bFailures.size(), 0);

        // Bob leaves: gone from his list.
        QSignalSpy left(b->group(), &ChatGroup::left);
        b->group()->leaveGroup();
        QTRY_COMPARE(left.size(), 1);
        QVERIFY(!bob.list().find(group->id));
    }

    // Bob's hub drops while his chat is open; the messages sent meanwhile
    // arrive through the resynchronisation.
    void openChatResynchronises()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const ConversationPtr group = QCoro::waitFor(alice.list().createGroup(u"Trực ca"_s, {bob.userId()}));
        QVERIFY(group);
        QTRY_VERIFY(bob.list().find(group->id));
        const std::shared_ptr<ChatVM> b = openChat(bob, group->id);
        QVERIFY(b);
        QAbstractItemModelTester tester(
            b->timeline()->messageModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);

        bob.policy->delayMs = 500;
        m_server->dropHubConnections(false, true, bob.userId().toLongLong());
        QTRY_VERIFY(!bob.hub().isConnected());
        for (const QString &text : {u"Ca 1"_s, u"Ca 2"_s, u"Ca 3"_s})
            QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, text)));
        QVERIFY(lastContent(*b) != u"Ca 3"_s);
        QTRY_COMPARE(lastContent(*b), u"Ca 3"_s);
        QCOMPARE(b->timeline()->messageModel()->rowCount(), b->state().messages.size());
        QCOMPARE(b->timeline()->messageModel()->index(0, 0).data(Qt::DisplayRole).toString(), u"Ca 3"_s);
    }

    // The silent reload after Bob's return fails: it is tried again, and the
    // message sent while he was away reaches his list.
    void failedSilentReloadIsRetried()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        bob.list().silentRetryDelaysMs = {100, 200};
        const ConversationPtr group = QCoro::waitFor(alice.list().createGroup(u"Kho"_s, {bob.userId()}));
        QVERIFY(group);
        QTRY_VERIFY(bob.list().find(group->id));
        QTRY_VERIFY(!bob.list().isSyncing());

        const QString listPath = u"api/conversations"_s;
        const int requests = m_server->hooks().requestCount(listPath);
        m_server->hooks().failNext(listPath, 2, 500, R"({"message":"Lỗi máy chủ"})");
        bob.policy->delayMs = 300;
        m_server->dropHubConnections(false, true, bob.userId().toLongLong());
        QTRY_VERIFY(!bob.hub().isConnected());
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Khi vắng"_s)));
        QTRY_COMPARE(bob.list().find(group->id)->lastMessage.value_or(MessageDto {}).content, u"Khi vắng"_s);
        QCOMPARE(bob.list().find(group->id)->unreadCount, 1);
        QCOMPARE(m_server->hooks().requestCount(listPath), requests + 3); // two failed, one answered
        QVERIFY(!bob.list().hasError());
    }

    // Bob's chat resynchronises after his hub comes back, and Alice's message
    // reaches it through the hub before the page made earlier: it stays.
    void openChatKeepsWhatCameAfterItsReload()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const ConversationPtr group = QCoro::waitFor(alice.list().createGroup(u"Ca đêm"_s, {bob.userId()}));
        QVERIFY(group);
        QTRY_VERIFY(bob.list().find(group->id));
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Trước"_s)));
        const std::shared_ptr<ChatVM> b = openChat(bob, group->id);
        QVERIFY(b);
        QTRY_COMPARE(lastContent(*b), u"Trước"_s);
        const int before = int(b->state().messages.size());

        const QString messagesPath = QString(u"api/conversations/"_s + group->id + u"/messages"_s);
        m_server->hooks().hold(messagesPath);
        m_server->dropHubConnections(false, true, bob.userId().toLongLong());
        QTRY_COMPARE(m_server->heldCount(), 1); // the page is made, Bob is back
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Sau"_s)));
        QTRY_COMPARE(lastContent(*b), u"Sau"_s);
        QSignalSpy changes(b->timeline(), &ChatTimeline::messagesChanged);
        QCOMPARE(m_server->releaseHeld(), 1);
        QTRY_VERIFY(!changes.isEmpty()); // the page is merged
        QCOMPARE(lastContent(*b), u"Sau"_s);
        QCOMPARE(b->state().messages.size(), before + 1);
        QCOMPARE(b->timeline()->messageModel()->rowCount(), before + 1);
    }

    // A chat let go while its first page is still on the way: the page is
    // dropped and no read mark is sent for it.
    void disposalDuringFirstPage()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const ConversationPtr group = QCoro::waitFor(alice.list().createGroup(u"Chậm"_s, {bob.userId()}));
        QTRY_VERIFY(bob.list().find(group->id));
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Chưa đọc"_s)));
        QTRY_COMPARE(bob.list().find(group->id)->unreadCount, 1);

        const QString messagesPath = QString(u"api/conversations/"_s + group->id + u"/messages"_s);
        m_server->hooks().delay(messagesPath, 400, 1); // the first page comes late
        QPointer<ChatVM> chat;
        {
            std::shared_ptr<ChatVM> b = bob.app->chats()->acquire(group->id);
            chat = b.get();
            QTest::qWait(50); // the first page is on its way
            QVERIFY(b->state().isLoading);
        }
        QTRY_VERIFY(!chat); // disposed and deleted
        QTest::qWait(600); // the late page arrives into nothing
        QCOMPARE(m_server->hooks().requestCount(messagesPath), 1);
        QCOMPARE(bob.list().openConversationId(), std::nullopt);
        // The server still counts the message unread for Bob.
        awaitTask(bob.list().loadConversations(true));
        QCOMPARE(bob.list().find(group->id)->unreadCount, 1);
    }

    // Bob's hub drops; what happened meanwhile arrives through the silent
    // reload and the presence snapshot after the reconnection.
    void reconnectionCatchesUp()
    {
        AppClient alice(m_server->baseUrl()), bob(m_server->baseUrl());
        QVERIFY(alice.signIn(u"alice"_s));
        QVERIFY(bob.signIn(u"bob"_s));
        const ConversationPtr group = QCoro::waitFor(alice.list().createGroup(u"Kế toán"_s, {bob.userId()}));
        QVERIFY(group);
        QTRY_VERIFY(bob.list().find(group->id));
        QTRY_VERIFY(bob.app->onlineUsers()->isOnline(alice.userId()));
        QSignalSpy bobConnection(bob.app->connection(), &SignalRConnectedVM::changed);

        bob.policy->delayMs = 500;
        m_server->dropHubConnections(false, true, bob.userId().toLongLong());
        QTRY_VERIFY(!bob.app->connection()->connected());
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Gửi khi Bob vắng"_s)));
        const auto &before = bob.list().find(group->id)->lastMessage;
        QVERIFY(!before || before->content != u"Gửi khi Bob vắng"_s); // missed while away
        const int unreadBefore = bob.list().find(group->id)->unreadCount;
        QVERIFY(!bob.list().isLoading());

        QTRY_VERIFY(bob.app->connection()->connected());
        QTRY_COMPARE(
            bob.list().find(group->id)->lastMessage.value_or(MessageDto {}).content, u"Gửi khi Bob vắng"_s);
        QCOMPARE(bob.list().find(group->id)->unreadCount, unreadBefore + 1);
        QVERIFY(!bob.list().isLoading());
        QVERIFY(bob.app->onlineUsers()->isOnline(alice.userId()));
        QCOMPARE(bobConnection.size(), 2);
    }
};

QTEST_MAIN(TestAppState)
#include "tst_app_state.moc"
