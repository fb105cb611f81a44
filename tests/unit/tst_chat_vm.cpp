// An open chat as a whole: which signals each kind of change raises, the
// shared conversation record it follows, and its lifetime (disposal, the
// registry).

#include "chat_test_support.h"
#include "viewmodels/chat_registry.h"

#include <QSignalSpy>

using namespace chat_test;

class TestChatVM : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalsPerPart_data();
    void signalsPerPart();
    void lockChange();
    void followsTheListRecord();
    void disposalWhileFirstPageLoads_data();
    void disposalWhileFirstPageLoads();
    void registryDisposesAndRecreates();
    void keptPageShownAtOnceThenFollowed();
    void keptPageGoesWhenTheLoadFails();
};

void TestChatVM::signalsPerPart_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("signalsRaised");

    QTest::newRow("keystroke") << u"keystroke"_s << QStringList {u"composer.messageTextChanged"_s};
    QTest::newRow("reply target") << u"reply"_s << QStringList {u"composer.replyChanged"_s};
    QTest::newRow("search opened") << u"search"_s << QStringList {u"search.changed"_s};
    QTest::newRow("someone types") << u"typing"_s << QStringList {u"timeline.typingChanged"_s};
    QTest::newRow("new message") << u"message"_s
                                 << QStringList {u"timeline.countChanged"_s, u"timeline.messagesChanged"_s};
    QTest::newRow("reaction") << u"reaction"_s << QStringList {u"timeline.messagesChanged"_s};
    QTest::newRow("pins") << u"pins"_s << QStringList {u"timeline.pinnedMessagesChanged"_s};
    QTest::newRow("older page") << u"older"_s
                                << QStringList {u"timeline.countChanged"_s, u"timeline.loadingChanged"_s,
                                       u"timeline.messagesChanged"_s};
    QTest::newRow("lock") << u"lock"_s << QStringList {u"chat.conversationChanged"_s};
    QTest::newRow("rename") << u"rename"_s << QStringList {u"chat.conversationChanged"_s};
    QTest::newRow("another conversation's message") << u"elsewhere"_s << QStringList {};
    QTest::newRow("the list's own search") << u"list search"_s << QStringList {};
}

// A change notifies only the properties it changes: a keystroke does not
// re-notify the search label or the message count, and the conversation
// list's changes reach the chat only when they change what it shows.
void TestChatVM::signalsPerPart()
{
    QFETCH(QString, change);
    Fixture f;
    f.history.add(0, 119);
    Chat chat(f);
    chat.settle();
    SignalLog log(*chat.vm);

    if (change == u"keystroke"_s) {
        chat.composer()->setMessageText(u"x"_s);
    } else if (change == u"reply"_s) {
        chat.composer()->setReply(u"m100"_s);
    } else if (change == u"search"_s) {
        chat.search()->startSearch();
    } else if (change == u"typing"_s) {
        Q_EMIT f.hub.onUserTyping({u"c1"_s, u"An"_s});
    } else if (change == u"message"_s) {
        Q_EMIT f.hub.onMessageReceived(message(u"x"_s, {}, u"u2"_s, 500));
    } else if (change == u"reaction"_s) {
        Q_EMIT f.hub.onReactionUpdated({u"m100"_s, u"c1"_s, u"u2"_s, u"👍"_s, {}, false});
    } else if (change == u"pins"_s) {
        Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {f.history.messages[100]}});
    } else if (change == u"older"_s) {
        chat.loadOlder();
    } else if (change == u"lock"_s) {
        Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, true});
    } else if (change == u"rename"_s) {
        auto renamed = conversation(u"c1"_s);
        renamed->name = u"Tên mới"_s;
        f.list.addOrUpdateConversation(renamed);
    } else if (change == u"elsewhere"_s) {
        Q_EMIT f.hub.onMessageReceived(message(u"x"_s, {}, u"u2"_s, 500, u"c2"_s));
    } else if (change == u"list search"_s) {
        f.list.search(u"c2"_s);
    }
    QTEST(log.take(), "signalsRaised");
}

void TestChatVM::lockChange()
{
    Fixture f;
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    chat.composer()->setReply(u"m0"_s);
    QSignalSpy changed(chat.vm.get(), &ChatVM::conversationChanged);

    Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, true});
    QVERIFY(chat->isLocked());
    QVERIFY(f.list.find(u"c1"_s)->isLocked); // the shared record
    QVERIFY(!chat.composer()->hasReply());
    QCOMPARE(changed.size(), 1);

    chat.composer()->setReply(u"m1"_s);
    Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, false});
    QVERIFY(!chat->isLocked());
    QCOMPARE(chat.composer()->replyToMessageId(), u"m1"_s);
    QCOMPARE(changed.size(), 2);

    // Another conversation's lock is not this chat's.
    Q_EMIT f.hub.onConversationLockChanged({u"c2"_s, true});
    QVERIFY(!chat->isLocked());
    QCOMPARE(changed.size(), 2);

    // A reload that brings the record back locked locks the chat too.
    auto reloaded = conversation(u"c1"_s, /*locked=*/true);
    f.api.conversations = [reloaded]() -> QCoro::Task<QList<ConversationPtr>> {
        co_return QList<ConversationPtr> {reloaded};
    };
    QCoro::waitFor(f.list.loadConversations(true));
    QCOMPARE(chat.state().conversation, reloaded);
    QVERIFY(chat->isLocked());
    QVERIFY(!chat.composer()->hasReply());
}

void TestChatVM::followsTheListRecord()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    const ConversationPtr original = chat.state().conversation;
    QCOMPARE(original, f.list.find(u"c1"_s));
    QCOMPARE(chat->conversationName(), u"Nhóm c1"_s);

    auto renamed = conversation(u"c1"_s);
    renamed->name = u"Tên mới"_s;
    renamed->members = QList<MemberDto> {{}, {}};
    f.list.addOrUpdateConversation(renamed);
    QCOMPARE(chat.state().conversation, renamed);
    QCOMPARE(chat->conversationName(), u"Tên mới"_s);
    QCOMPARE(chat->memberCount(), 2);

    // Gone from the list: the chat keeps what it has.
    f.list.removeConversation(u"c1"_s);
    QCOMPARE(chat.state().conversation, renamed);
}

void TestChatVM::disposalWhileFirstPageLoads_data()
{
    QTest::addColumn<bool>("deleted");
    // Let go through the registry: disposed at once, deleted by the event
    // loop before the page comes back.
    QTest::newRow("released and deleted") << true;
    // Disposed but still in memory when the page comes back.
    QTest::newRow("disposed") << false;
}

void TestChatVM::disposalWhileFirstPageLoads()
{
    QFETCH(bool, deleted);
    Fixture f;
    f.history.add(0, 9);
    Gate gate;
    f.firstPageGate = &gate;
    bool delivered = false;
    const auto serve = f.api.messages;
    f.api.messages = [&](QString id, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        QList<MessageDto> page = co_await serve(id, before);
        delivered = true;
        co_return page;
    };
    ChatRegistry registry(f.api, f.hub, f.list, f.session);
    auto chat = registry.acquire(u"c1"_s);
    QPointer<ChatVM> vm = chat.get();
    QCoreApplication::processEvents();
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 1);
    QCOMPARE(f.list.openConversationId(), u"c1"_s);
    auto log = std::make_unique<SignalLog>(*vm);

    std::shared_ptr<ChatVM> kept;
    if (deleted) {
        log.reset(); // its spies watch the parts
        chat.reset();
    } else {
        vm->dispose();
        kept = std::move(chat);
    }
    QVERIFY(vm->isDisposed());
    QVERIFY(!f.list.openConversationId());
    gate.open();
    QTRY_VERIFY(delivered);
    QCoreApplication::processEvents();
    QVERIFY(f.sent(u"MarkConversationRead"_s).isEmpty());
    QCOMPARE(vm.isNull(), deleted);
    if (vm) {
        QCOMPARE(log->take(), QStringList {});
        QVERIFY(vm->state().messages.isEmpty());
        QCOMPARE(vm->timeline()->messageModel()->rowCount(), 0);
        // The events of a disposed chat reach nothing either.
        Q_EMIT f.hub.onMessageReceived(message(u"x"_s));
        Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, true});
        QVERIFY(vm->state().messages.isEmpty());
        QCOMPARE(log->take(), QStringList {});
    }
}

void TestChatVM::registryDisposesAndRecreates()
{
    Fixture f;
    f.history.add(0, 9);
    ChatRegistry registry(f.api, f.hub, f.list, f.session);

    ChatHandle first;
    first.setRegistry(&registry);
    first.setConversationId(u"c1"_s);
    QVERIFY(first.chat());
    auto second = registry.acquire(u"c1"_s);
    QCOMPARE(second.get(), first.chat());
    QTRY_COMPARE(first.chat()->timeline()->messageCount(), 10);

    QPointer<ChatVM> old = first.chat();
    QSignalSpy rebound(&first, &ChatHandle::chatChanged);
    first.setConversationId(u"c2"_s);
    QCOMPARE(rebound.size(), 1);
    QVERIFY(!old->isDisposed()); // still held
    second.reset();
    QVERIFY(old->isDisposed());
    QCOMPARE(registry.find(u"c1"_s), nullptr);

    // Asking again makes a new chat, which loads again.
    auto fresh = registry.acquire(u"c1"_s);
    QVERIFY(fresh.get() != old.data() || !old);
    QTRY_COMPARE(f.api.calls.value(u"getMessages"_s), 3); // c1, c2, c1 again
    QTRY_VERIFY(!fresh->timeline()->isLoading());
    QCOMPARE(fresh->timeline()->messageCount(), 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

void TestChatVM::keptPageShownAtOnceThenFollowed()
{
    Fixture f;
    f.history.add(0, 59);
    ChatRegistry registry(f.api, f.hub, f.list, f.session);
    auto chat = registry.acquire(u"c1"_s);
    QTRY_COMPARE(chat->timeline()->messageCount(), ChatTimeline::kPageSize);
    QCoro::waitFor(chat->timeline()->olderPage());
    QCOMPARE(chat->timeline()->messageCount(), 60);
    chat.reset();
    QCOMPARE(registry.keptPageCount(), 1);

    // Closed, the conversation is not open: a message counts as unread and
    // nothing is marked read.
    QVERIFY(!f.list.openConversationId());
    const int marksBefore = int(f.sent(u"MarkConversationRead"_s).size());
    f.history.add(60, 60);
    Q_EMIT f.hub.onMessageReceived(f.history.messages.constLast());
    QCOMPARE(f.list.find(u"c1"_s)->unreadCount, 1);
    QCOMPARE(f.sent(u"MarkConversationRead"_s).size(), marksBefore);

    // Opened again: the newest page it had shows at once, before any answer.
    Gate gate;
    f.firstPageGate = &gate;
    chat = registry.acquire(u"c1"_s);
    QCoreApplication::processEvents(); // the chat opens
    QVERIFY(!chat->timeline()->isLoading());
    QCOMPARE(chat->timeline()->messageCount(), ChatTimeline::kPageSize);
    QCOMPARE(chat->state().messages.constLast().id, u"m59"_s);
    QCOMPARE(chat->timeline()->messageModel()->rowCount(), ChatTimeline::kPageSize);
    QVERIFY(chat->timeline()->hasMore());
    QCoreApplication::processEvents();
    QCOMPARE(f.sent(u"MarkConversationRead"_s).size(), marksBefore);
    // Older pages wait for the chat's own first page.
    chat->timeline()->loadOlderMessages();
    QVERIFY(!chat->timeline()->isLoadingOlder());

    QVERIFY(chat->timeline()->isShowingEarlierPage());
    // A message that comes through the hub meanwhile, after the server made
    // the page it is about to answer with.
    Q_EMIT f.hub.onMessageReceived(message(u"m61"_s, {}, u"u2"_s, 61));
    QCOMPARE(chat->timeline()->messageCount(), ChatTimeline::kPageSize + 1);

    // The answer is followed row by row: the message the kept page lacked
    // goes in, nothing is reset, what came meanwhile stays, and only now the
    // conversation is read.
    QSignalSpy resets(chat->timeline()->messageModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(chat->timeline()->messageModel(), &QAbstractItemModel::rowsInserted);
    gate.open();
    QTRY_VERIFY(!chat->timeline()->isShowingEarlierPage());
    QCOMPARE(resets.size(), 0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(chat->state().messages.constLast().id, u"m61"_s);
    QCOMPARE(chat->state().messages.at(chat->state().messages.size() - 2).id, u"m60"_s);
    QCOMPARE(chat->timeline()->messageCount(), ChatTimeline::kPageSize + 1);
    // Read once for the message that came to the open chat, once for the page.
    QTRY_COMPARE(f.sent(u"MarkConversationRead"_s).size(), marksBefore + 2);
    QCOMPARE(registry.keptPageCount(), 0);

    // Another user signed in on this machine is never shown it, neither
    // when the chat opens nor while its own first page is on the way.
    chat.reset();
    QCOMPARE(registry.keptPageCount(), 1);
    Gate another;
    f.firstPageGate = &another;
    f.session.userId = u"someone else"_s;
    chat = registry.acquire(u"c1"_s);
    QCoreApplication::processEvents(); // the chat opens
    QVERIFY(chat->timeline()->isLoading());
    QVERIFY(!chat->timeline()->isShowingEarlierPage());
    QCOMPARE(chat->timeline()->messageCount(), 0);
    QCOMPARE(chat->timeline()->messageModel()->rowCount(), 0);
    another.open();
    QTRY_VERIFY(!chat->timeline()->isLoading());
    QCOMPARE(chat->timeline()->messageCount(), ChatTimeline::kPageSize);
}

void TestChatVM::keptPageGoesWhenTheLoadFails()
{
    Fixture f;
    f.history.add(0, 9);
    ChatRegistry registry(f.api, f.hub, f.list, f.session);
    auto chat = registry.acquire(u"c1"_s);
    QTRY_COMPARE(chat->timeline()->messageCount(), 10);
    chat.reset();
    f.api.messages = [](QString, std::optional<QDateTime>) -> QCoro::Task<QList<MessageDto>> {
        throw ApiException(u"Không tìm thấy hội thoại"_s);
        co_return {};
    };
    chat = registry.acquire(u"c1"_s);
    QTRY_VERIFY(chat->timeline()->hasError());
    QCOMPARE(chat->timeline()->messageCount(), 0);
    QCOMPARE(chat->timeline()->messageModel()->rowCount(), 0);
}

QTEST_GUILESS_MAIN(TestChatVM)
#include "tst_chat_vm.moc"
