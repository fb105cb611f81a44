#include "app_state_fixture.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/current_user_vm.h"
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

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT

    std::unique_ptr<devserver::DevServer> m_server;

private Q_SLOTS:
    void init() { m_server = startServer(); }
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
        QVERIFY(QCoro::waitFor(send(alice.hub(), group->id, u"Họp lúc 9 giờ"_s)));
        QTRY_COMPARE(names(bob.list()).first(), u"Dự án Sao Mai"_s);
        const ConversationPtr bobsGroup = bob.list().find(group->id);
        QCOMPARE(bobsGroup->unreadCount, 1);
        QCOMPARE(bobsGroup->lastMessage->content, u"Họp lúc 9 giờ"_s);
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
