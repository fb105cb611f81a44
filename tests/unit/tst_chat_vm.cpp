// The state of one open chat against scripted services: loading, paging,
// hub events, resynchronisation, commands, search, jumps and disposal.

#include "chat_test_support.h"
#include "viewmodels/chat_registry.h"

#include <QSignalSpy>

using namespace chat_test;

class TestChatVM : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paging_data();
    void paging();
    void olderPageOverlapShiftsSearch_data();
    void olderPageOverlapShiftsSearch();
    void messageArrivingWhileOlderPageLoads();
    void firstPageFailsOrConversationUnknown();
    void incomingMessage_data();
    void incomingMessage();
    void editKeepsReactionsAndUpdatesPins();
    void deletionWithRepliesAndReplyTarget();
    void reactions_data();
    void reactions();
    void typingLine();
    void lockChange();
    void followsTheListRecord();
    void resynchronisation_data();
    void resynchronisation();
    void sendMessage_data();
    void sendMessage();
    void sendMessageFailureKeepsNewerText();
    void typingNotices();
    void uploadProgressSteps();
    void sendFileFailures_data();
    void sendFileFailures();
    void lockedRefusals();
    void messageActions_data();
    void messageActions();
    void search();
    void searchDebounceAndBlank();
    void findMessageIndex_data();
    void findMessageIndex();
    void groupOperations();
    void disposalWhileFirstPageLoads_data();
    void disposalWhileFirstPageLoads();
    void registryDisposesAndRecreates();
};

void TestChatVM::paging_data()
{
    QTest::addColumn<int>("historySize");
    QTest::addColumn<int>("olderLoads");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("requests");

    QTest::newRow("empty conversation") << 0 << 1 << 0 << false << 1;
    QTest::newRow("short first page") << 30 << 1 << 30 << false << 1;
    QTest::newRow("exactly one page, then an empty one") << 50 << 1 << 50 << false << 2;
    QTest::newRow("two pages of 120") << 120 << 1 << 100 << true << 2;
    QTest::newRow("all of 120") << 120 << 2 << 120 << false << 3;
    QTest::newRow("nothing more to ask") << 120 << 5 << 120 << false << 3;
}

void TestChatVM::paging()
{
    QFETCH(int, historySize);
    QFETCH(int, olderLoads);
    Fixture f;
    f.history.add(0, historySize - 1);
    Chat chat(f);
    QVERIFY(chat.state().isLoading);
    chat.settle();
    QVERIFY(!chat.state().isLoading);
    QCOMPARE(f.list.openConversationId(), u"c1"_s);
    QCOMPARE(f.sent(u"MarkConversationRead"_s), QStringList {u"MarkConversationRead c1"_s});
    chat.verifyRows();

    for (int i = 0; i < olderLoads; ++i) {
        QCoro::waitFor(chat->loadOlderMessages());
        QVERIFY(!chat.state().isLoadingOlder);
        chat.verifyRows();
    }
    QFETCH(int, loaded);
    QCOMPARE(chat.ids(), range(historySize - loaded, historySize - 1));
    QTEST(chat.state().hasMore, "hasMore");
    QTEST(f.api.calls.value(u"getMessages"_s), "requests");
}

void TestChatVM::olderPageOverlapShiftsSearch_data()
{
    QTest::addColumn<int>("fresh");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<bool>("hasMore");

    QTest::newRow("12 new") << 12 << 0 << false;
    QTest::newRow("12 new and 3 already loaded") << 12 << 3 << false;
    // The raw page decides whether more may exist.
    QTest::newRow("full page with overlap") << 45 << 5 << true;
}

void TestChatVM::olderPageOverlapShiftsSearch()
{
    QFETCH(int, fresh);
    QFETCH(int, overlap);
    Fixture f;
    f.history.add(100, 149);
    f.history.messages[10].content = u"Họp lúc 9 giờ"_s;
    f.history.messages[40].content = u"họp xong"_s;
    Chat chat(f);
    chat.settle();

    chat->startSearch();
    chat->evaluateSearch(u"HỌP"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {10, 40}));
    chat->searchPrevious();
    QCOMPARE(chat->currentMatchMessageIndex(), 10);

    // An older page that repeats some loaded messages (as a server does when
    // messages share the cursor's instant).
    QList<MessageDto> page;
    for (int i = 0; i < overlap; ++i)
        page.append(f.history.messages[overlap - 1 - i]);
    for (int i = 0; i < fresh; ++i)
        page.append(message(u"old"_s + QString::number(i), {}, u"u2"_s, -i));
    f.api.messages = [page](QString, std::optional<QDateTime>) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto>(page);
    };
    QCoro::waitFor(chat->loadOlderMessages());

    QCOMPARE(chat.state().messages.size(), 50 + fresh);
    QCOMPARE(chat.state().messages.first().id, u"old%1"_s.arg(fresh - 1));
    QCOMPARE(chat.state().messages[fresh].id, u"m100"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {10 + fresh, 40 + fresh}));
    QCOMPARE(chat.state().searchCurrentIndex, 0);
    QCOMPARE(chat.state().messages[chat->currentMatchMessageIndex()].content, u"Họp lúc 9 giờ"_s);
    QTEST(chat.state().hasMore, "hasMore");
    chat.verifyRows();
}

void TestChatVM::messageArrivingWhileOlderPageLoads()
{
    Fixture f;
    f.history.add(0, 99);
    Chat chat(f);
    chat.settle();

    Gate gate;
    const auto serve = f.api.messages;
    f.api.messages = [&](QString id, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        co_await gate.wait();
        co_return co_await serve(id, before);
    };
    auto older = chat->loadOlderMessages();
    QVERIFY(chat.state().isLoadingOlder);
    // A second scroll while the page loads asks for nothing.
    QCoro::waitFor(chat->loadOlderMessages());
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 2);

    Q_EMIT f.hub.onMessageReceived(message(u"new"_s, {}, u"u3"_s, 500));
    chat.verifyRows();
    gate.open();
    QCoro::waitFor(older);
    QCOMPARE(chat.ids(), range(0, 99) << u"new"_s);
    chat.verifyRows();
}

void TestChatVM::firstPageFailsOrConversationUnknown()
{
    Fixture f;
    f.api.messages = [](QString, std::optional<QDateTime>) -> QCoro::Task<QList<MessageDto>> {
        throw ApiException(u"Lỗi tải tin nhắn"_s);
        co_return {};
    };
    Chat failing(f);
    failing.settle();
    QVERIFY(!failing.state().isLoading);
    QCOMPARE(failing.state().error, u"Lỗi tải tin nhắn"_s);
    QVERIFY(f.sent(u"MarkConversationRead"_s).isEmpty());

    Chat unknown(f, u"c9"_s);
    unknown.settle();
    QVERIFY(!unknown.state().isLoading);
    QCOMPARE(unknown.state().error, ChatVM::kNotFound);
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 1);
    QCOMPARE(f.api.calls.value(u"getPinnedMessages"_s), 1);
}

void TestChatVM::incomingMessage_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("appended");
    QTest::addColumn<bool>("readMark");

    QTest::newRow("someone else's") << u"u2"_s << u"c1"_s << true << true;
    QTest::newRow("own") << u"me"_s << u"c1"_s << true << false;
    QTest::newRow("another conversation") << u"u2"_s << u"c2"_s << false << false;
}

void TestChatVM::incomingMessage()
{
    QFETCH(QString, sender);
    QFETCH(QString, conversation);
    Fixture f;
    f.history.add(0, 4);
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();

    Q_EMIT f.hub.onMessageReceived(message(u"x"_s, u"xin chào"_s, sender, 99, conversation));
    QFETCH(bool, appended);
    QCOMPARE(chat.state().messages.size(), appended ? 6 : 5);
    QCOMPARE(chat.state().messages.last().id, appended ? u"x"_s : u"m4"_s);
    QTEST(!f.sent(u"MarkConversationRead c1"_s).isEmpty(), "readMark");
    // The list did not raise the open conversation's count.
    QCOMPARE(f.list.find(u"c1"_s)->unreadCount, 0);
    chat.verifyRows();
}

void TestChatVM::editKeepsReactionsAndUpdatesPins()
{
    Fixture f;
    f.history.add(0, 4);
    f.history.messages[2].reactions = {{u"👍"_s, 2, true}};
    MessageDto pinnedOnly = message(u"old"_s, u"ghim cũ"_s);
    f.api.pinned = [&](QString) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto> {f.history.messages[2], pinnedOnly};
    };
    Chat chat(f);
    chat.settle();
    chat.verifyRows();

    MessageDto edited = f.history.messages[2];
    edited.content = u"đã sửa"_s;
    edited.isEdited = true;
    edited.reactions = {};
    Q_EMIT f.hub.onMessageEdited(edited);
    QCOMPARE(chat.state().messages[2].content, u"đã sửa"_s);
    QVERIFY(chat.state().messages[2].isEdited);
    QCOMPARE(chat.state().messages[2].reactions, f.history.messages[2].reactions);
    QCOMPARE(chat.state().pinnedMessages[0], edited);

    // Not loaded: ignored, even though it is pinned.
    MessageDto editedOld = pinnedOnly;
    editedOld.content = u"khác"_s;
    Q_EMIT f.hub.onMessageEdited(editedOld);
    QCOMPARE(chat.state().pinnedMessages[1].content, u"ghim cũ"_s);
    chat.verifyRows();
}

void TestChatVM::deletionWithRepliesAndReplyTarget()
{
    Fixture f;
    f.history.add(0, 5);
    f.history.messages[1].content = u"hẹn gặp"_s;
    for (int i : {3, 5}) {
        f.history.messages[i].replyToMessageId = u"m1"_s;
        f.history.messages[i].replyToContent = u"hẹn gặp"_s;
        f.history.messages[i].replyToSenderName = u"Người u2"_s;
    }
    f.history.messages[4].content = u"hẹn gặp lại"_s;
    Chat chat(f);
    chat.settle();
    chat->setReply(chat.state().messages[1]);
    chat->startSearch();
    chat->evaluateSearch(u"hẹn"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {1, 4}));

    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m1"_s});
    const auto &messages = chat.state().messages;
    QVERIFY(messages[1].isDeleted);
    QCOMPARE(messages[1].content, kDeletedMessageText);
    for (int i : {3, 5}) {
        QCOMPARE(messages[i].replyToContent, kDeletedMessageText);
        QCOMPARE(messages[i].replyToSenderName, u"Người u2"_s);
    }
    QCOMPARE(messages[4].replyToContent, std::nullopt);
    QVERIFY(!chat.state().replyingTo);
    chat.verifyRows();
    // The search runs again and no longer finds the deleted message.
    QTRY_COMPARE(chat.state().searchResults, (QList<int> {4}));

    // Deleting another message keeps an unrelated reply target.
    chat->setReply(messages[4]);
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m0"_s});
    QCOMPARE(chat.state().replyingTo->id, u"m4"_s);
    chat.verifyRows();
}

using Summaries = QList<ReactionSummaryDto>;

void TestChatVM::reactions_data()
{
    QTest::addColumn<Summaries>("before");
    QTest::addColumn<ReactionDto>("event");
    QTest::addColumn<Summaries>("after");

    const QString heart = u"❤️"_s;
    const QString thumbs = u"👍"_s;
    const QString smile = u"😀"_s;
    auto event = [](const QString &user, const QString &emoji, const QString &previous, bool remove) {
        return ReactionDto {u"m2"_s, u"c1"_s, user, emoji, previous, remove};
    };
    QTest::newRow("another user's heart on a bare message")
        << Summaries {} << event(u"u2"_s, heart, {}, false) << Summaries {{heart, 1, false}};
    QTest::newRow("I switch from thumbs-up to heart: heart keeps its place")
        << Summaries {{smile, 1, false}, {thumbs, 1, true}, {heart, 1, false}}
        << event(u"me"_s, heart, thumbs, false) << Summaries {{smile, 1, false}, {heart, 2, true}};
    QTest::newRow("removal named only in previousEmoji")
        << Summaries {{heart, 2, true}} << event(u"me"_s, heart, heart, true)
        << Summaries {{heart, 1, false}};
    QTest::newRow("removal without previousEmoji changes nothing")
        << Summaries {{heart, 1, false}} << event(u"u2"_s, heart, {}, true) << Summaries {{heart, 1, false}};
    QTest::newRow("another user's switch keeps my flags")
        << Summaries {{heart, 2, true}, {thumbs, 1, true}} << event(u"u2"_s, thumbs, heart, false)
        << Summaries {{heart, 1, true}, {thumbs, 2, true}};
    QTest::newRow("a new emoji goes last")
        << Summaries {{heart, 1, false}} << event(u"me"_s, smile, {}, false)
        << Summaries {{heart, 1, false}, {smile, 1, true}};
    QTest::newRow("an unknown previous emoji is not counted below zero")
        << Summaries {{heart, 1, false}} << event(u"u2"_s, {}, smile, false) << Summaries {{heart, 1, false}};
}

void TestChatVM::reactions()
{
    QFETCH(Summaries, before);
    QFETCH(ReactionDto, event);
    Fixture f;
    f.history.add(0, 4);
    f.history.messages[2].reactions = before;
    Chat chat(f);
    chat.settle();

    QSignalSpy changed(chat->messageModel(), &QAbstractItemModel::dataChanged);
    Q_EMIT f.hub.onReactionUpdated(event);
    QTEST(chat.state().messages[2].reactions, "after");
    chat.verifyRows();
    QFETCH(Summaries, after);
    if (after != before) {
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 2); // 5 rows, index 2 from either end
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> {MessageListModel::ReactionsRole});
    }

    // Another conversation's or an unloaded message's reaction is ignored.
    Q_EMIT f.hub.onReactionUpdated({u"m2"_s, u"c2"_s, u"u2"_s, u"👍"_s, {}, false});
    Q_EMIT f.hub.onReactionUpdated({u"zz"_s, u"c1"_s, u"u2"_s, u"👍"_s, {}, false});
    QCOMPARE(chat.state().messages[2].reactions, after);
}

void TestChatVM::typingLine()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    Q_EMIT f.hub.onUserTyping({u"c1"_s, u"An"_s});
    Q_EMIT f.hub.onUserTyping({u"c1"_s, u"Bình"_s});
    Q_EMIT f.hub.onUserTyping({u"c2"_s, u"Chi"_s});
    QCOMPARE(chat->typingText(), u"Bình đang nhập…"_s);
    // Anyone's stop clears the line.
    Q_EMIT f.hub.onUserStoppedTyping({u"c1"_s, u"An"_s});
    QCOMPARE(chat->typingText(), QString());
}

void TestChatVM::lockChange()
{
    Fixture f;
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    chat->setReply(chat.state().messages[0]);

    Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, true});
    QVERIFY(chat->isLocked());
    QVERIFY(f.list.find(u"c1"_s)->isLocked); // the shared record
    QVERIFY(!chat.state().replyingTo);

    chat->setReply(chat.state().messages[1]);
    Q_EMIT f.hub.onConversationLockChanged({u"c1"_s, false});
    QVERIFY(!chat->isLocked());
    QCOMPARE(chat.state().replyingTo->id, u"m1"_s);
}

void TestChatVM::followsTheListRecord()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    const ConversationPtr original = chat.state().conversation;
    QCOMPARE(original, f.list.find(u"c1"_s));

    auto renamed = conversation(u"c1"_s);
    renamed->name = u"Tên mới"_s;
    f.list.addOrUpdateConversation(renamed);
    QCOMPARE(chat.state().conversation, renamed);
    QCOMPARE(chat->conversationName(), u"Tên mới"_s);

    // Gone from the list: the chat keeps what it has.
    f.list.removeConversation(u"c1"_s);
    QCOMPARE(chat.state().conversation, renamed);
}

void TestChatVM::resynchronisation_data()
{
    QTest::addColumn<int>("missed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("10 missed: the fresh page overlaps") << 10 << range(0, 59);
    QTest::newRow("60 missed: 10 stay missing") << 60 << (range(0, 49) << range(60, 109));
}

void TestChatVM::resynchronisation()
{
    QFETCH(int, missed);
    Fixture f;
    f.history.add(0, 49);
    Chat chat(f);
    chat.settle();
    chat->startSearch();
    chat->evaluateSearch(u"tin m4"_s);
    f.hub.sent.clear();

    f.history.add(50, 49 + missed);
    // The server's version of a loaded message changed during the outage.
    f.history.messages[45].content = u"tin m45 đã sửa"_s;
    f.history.messages[45].isEdited = true;
    Q_EMIT f.hub.onReconnected();

    QTEST(chat.ids(), "expected");
    QCOMPARE(chat.state().messages[45].isEdited, missed < 50);
    QVERIFY(chat.state().hasMore);
    QCOMPARE(f.sent(u"MarkConversationRead"_s), QStringList {u"MarkConversationRead c1"_s});
    QCOMPARE(f.api.calls.value(u"getPinnedMessages"_s), 2);
    chat.verifyRows();
    // The search runs again over the new list: "tin m4" finds m4 and m40..m49.
    QTRY_COMPARE(chat->searchTotal(), 11);
}

void TestChatVM::sendMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("failed");

    QTest::newRow("trimmed text") << u"  chào  "_s << false << true << true << u"SendMessage c1 chào -"_s
                                  << QString() << false;
    QTest::newRow("with a reply target")
        << u"ok"_s << true << true << true << u"SendMessage c1 ok m1"_s << QString() << false;
    QTest::newRow("only spaces") << u"   "_s << false << true << true << QString() << u"   "_s << false;
    QTest::newRow("refused by the server: the text comes back")
        << u" chào "_s << false << true << false << u"SendMessage c1 chào -"_s << u" chào "_s << true;
    QTest::newRow("hub down: the text comes back")
        << u"chào"_s << false << false << false << QString() << u"chào"_s << true;
}

void TestChatVM::sendMessage()
{
    QFETCH(QString, text);
    QFETCH(bool, reply);
    Fixture f;
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    f.hub.connected = QTest::currentDataTag() != QByteArray("hub down: the text comes back");
    QFETCH(bool, accepted);
    f.hub.result = accepted;
    if (reply)
        chat->setReply(chat.state().messages[1]);
    QSignalSpy failures(chat.vm.get(), &ChatVM::actionFailed);

    chat->setMessageText(text);
    QCoro::waitFor(chat->sendMessage());

    QFETCH(QString, call);
    QCOMPARE(f.sent(u"SendMessage"_s), call.isEmpty() ? QStringList {} : QStringList {call});
    QTEST(chat->messageText(), "textAfter");
    // The screen clears the reply target, not the send.
    QCOMPARE(chat.state().replyingTo.has_value(), reply);
    QFETCH(bool, failed);
    QCOMPARE(failures.size(), failed ? 1 : 0);
    if (failed)
        QCOMPARE(failures[0][0].toString(), u"Không gửi được tin nhắn, vui lòng thử lại"_s);
}

void TestChatVM::sendMessageFailureKeepsNewerText()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    Gate gate;
    f.hub.gate = &gate;
    f.hub.result = false;
    QSignalSpy failures(chat.vm.get(), &ChatVM::actionFailed);

    chat->setMessageText(u"thứ nhất"_s);
    auto sending = chat->sendMessage();
    QCOMPARE(chat->messageText(), QString());
    chat->setMessageText(u"thứ hai"_s);
    gate.open();
    QCoro::waitFor(sending);
    QCOMPARE(chat->messageText(), u"thứ hai"_s);
    QCOMPARE(failures.size(), 1);
}

void TestChatVM::typingNotices()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    auto key = [&](const QString &text) {
        chat->setMessageText(text);
        QCoro::waitFor(chat->onTyping());
    };
    auto typing = [&] { return f.sent(u"StartTyping"_s).size() * 10 + f.sent(u"StopTyping"_s).size(); };

    key(QString());
    QCOMPARE(typing(), 0); // an empty composer tells nobody

    // A burst: one start; each key pushes the stop back.
    key(u"a"_s);
    QTest::qWait(250);
    key(u"ab"_s);
    QTest::qWait(250);
    QCOMPARE(typing(), 10);
    QTRY_COMPARE(typing(), 11);

    // Sending stops at once; the next key starts again.
    key(u"abc"_s);
    QCOMPARE(typing(), 21);
    QCoro::waitFor(chat->sendMessage());
    QCOMPARE(typing(), 22);
    key(u"d"_s);
    QCOMPARE(typing(), 32);

    // Closing the chat while typing tells the others.
    chat.close();
    QCOMPARE(typing(), 33);
    QCOMPARE(f.hub.sent.last(), u"StopTyping c1"_s);
}

void TestChatVM::uploadProgressSteps()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.api.upload = [](QString, UploadSource,
                       ApiService::SendProgress progress) -> QCoro::Task<AttachmentDto> {
        for (qint64 sent : {1, 5, 10, 999, 1000})
            progress(sent, 1000);
        progress(5, 0); // no total: ignored
        co_return AttachmentDto {u"a1"_s, u"báo cáo.pdf"_s, u"application/pdf"_s, u"/files/a1"_s, 1000};
    };
    QList<std::optional<double>> published;
    QObject::connect(chat.vm.get(), &ChatVM::stateChanged, [&] {
        if (published.isEmpty() || published.last() != chat.state().uploadProgress)
            published.append(chat.state().uploadProgress);
    });

    QCoro::waitFor(chat->sendFile(UploadSource::fromBytes(u"báo cáo.pdf"_s, QByteArray(1000, 'x'))));
    QCOMPARE(published, (QList<std::optional<double>> {0.0, 0.01, 0.99, 1.0, std::nullopt}));
    QCOMPARE(f.sent(u"NotifyFileUploaded"_s), QStringList {u"NotifyFileUploaded c1 a1"_s});
}

void TestChatVM::sendFileFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("uploads");

    QTest::newRow("upload refused") << u"upload"_s << u"Lỗi tải file lên"_s << 1;
    QTest::newRow("announcement refused") << u"announce"_s << u"Không gửi được tệp, vui lòng thử lại"_s << 1;
    QTest::newRow("hub down") << u"offline"_s << u"Không gửi được tệp, vui lòng thử lại"_s << 1;
}

void TestChatVM::sendFileFailures()
{
    QFETCH(QString, failure);
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.api.upload = [failure](QString, UploadSource, ApiService::SendProgress) -> QCoro::Task<AttachmentDto> {
        if (failure == u"upload"_s)
            throw ApiException(u"Lỗi tải file lên"_s);
        co_return AttachmentDto {u"a1"_s, u"x.txt"_s, u"text/plain"_s, u"/files/a1"_s, 3};
    };
    f.hub.result = failure != u"announce"_s;
    f.hub.connected = failure != u"offline"_s;

    QTEST(failureOf(chat->sendFile(UploadSource::fromBytes(u"x.txt"_s, "abc"))), "message");
    QVERIFY(!chat.state().uploadProgress);
    QTEST(f.api.calls.value(u"uploadFile"_s), "uploads");

    // The QML call reports the same text for a toast.
    QSignalSpy failures(chat.vm.get(), &ChatVM::actionFailed);
    // Any readable local file: the failures come after it is opened.
    chat->sendFiles({QUrl::fromLocalFile(QCoreApplication::applicationFilePath())});
    QTRY_COMPARE(failures.size(), 1);
    QTEST(failures[0][0].toString(), "message");
}

void TestChatVM::lockedRefusals()
{
    Fixture f(/*locked=*/true);
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    const MessageDto target = chat.state().messages[1];

    chat->setMessageText(u"chào"_s);
    QCoro::waitFor(chat->sendMessage());
    QCOMPARE(chat->messageText(), u"chào"_s);
    QCoro::waitFor(chat->sendFile(UploadSource::fromBytes(u"x.txt"_s, "abc")));
    QCOMPARE(f.api.calls.value(u"uploadFile"_s), 0);
    QVERIFY(!chat.state().uploadProgress);
    QCOMPARE(QCoro::waitFor(chat->editMessage(target, u"mới"_s)), false);
    QCOMPARE(QCoro::waitFor(chat->deleteMessage(target)), false);
    QCOMPARE(QCoro::waitFor(chat->togglePin(target)), false);
    QCOMPARE(f.hub.sent, QStringList {});

    // Reacting and typing are not blocked.
    QCoro::waitFor(chat->toggleReaction(target, u"👍"_s));
    QCoro::waitFor(chat->onTyping());
    QCOMPARE(f.hub.sent, (QStringList {u"ToggleReaction m1 c1 👍"_s, u"StartTyping c1"_s}));
}

void TestChatVM::messageActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("edit") << u"edit:  mới  "_s << true << QStringList {u"EditMessage m1 c1 mới"_s};
    QTest::newRow("edit, same text with spaces") << u"edit:tin m1  "_s << false << QStringList {};
    QTest::newRow("edit to blank") << u"edit:   "_s << false << QStringList {};
    QTest::newRow("delete") << u"delete"_s << true << QStringList {u"DeleteMessage m1 c1"_s};
    QTest::newRow("pin") << u"pin"_s << true << QStringList {u"PinMessage m1 c1"_s};
    QTest::newRow("unpin a pinned one") << u"pin:m0"_s << true << QStringList {u"UnpinMessage m0 c1"_s};
    QTest::newRow("pin a deleted one") << u"pin:deleted"_s << false << QStringList {};
    QTest::newRow("forward text drops the reply")
        << u"forward"_s << true << QStringList {u"SendMessage c2 tin m1 -"_s};
    QTest::newRow("forward a file announces it again")
        << u"forward:file"_s << true << QStringList {u"NotifyFileUploaded c2 a9"_s};
}

void TestChatVM::messageActions()
{
    QFETCH(QString, action);
    Fixture f;
    f.history.add(0, 2);
    f.history.messages[1].replyToMessageId = u"m0"_s;
    f.api.pinned = [&](QString) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto> {f.history.messages[0]};
    };
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    QVERIFY(chat->isPinned(u"m0"_s));

    MessageDto target = chat.state().messages[1];
    bool result = false;
    if (action.startsWith(u"edit:"_s)) {
        result = QCoro::waitFor(chat->editMessage(target, action.mid(5)));
    } else if (action == u"delete"_s) {
        result = QCoro::waitFor(chat->deleteMessage(target));
    } else if (action.startsWith(u"pin"_s)) {
        if (action == u"pin:m0"_s)
            target = chat.state().messages[0];
        if (action == u"pin:deleted"_s)
            target = target.asDeleted();
        result = QCoro::waitFor(chat->togglePin(target));
    } else {
        if (action == u"forward:file"_s)
            target.attachments = {{u"a9"_s, u"ảnh.png"_s, u"image/png"_s, u"/files/a9"_s, 10}};
        result = QCoro::waitFor(chat->forwardMessage(target, u"c2"_s));
    }
    QTEST(result, "result");
    QTEST(f.hub.sent, "calls");
}

void TestChatVM::search()
{
    Fixture f;
    f.history.add(0, 9);
    for (int i : {1, 3, 6, 8, 9})
        f.history.messages[i].content = u"Báo cáo số "_s + QString::number(i);
    f.history.messages[9].isDeleted = true;
    f.history.messages[2].content = u"báo cáo hệ thống"_s;
    f.history.messages[2].type = MessageType::system;
    Chat chat(f);
    chat.settle();

    chat->startSearch();
    QVERIFY(chat->isSearching());
    QCOMPARE(chat->searchLabel(), u"0/0"_s);
    QCOMPARE(chat->currentMatchMessageIndex(), -1);
    chat->search(u"BÁO CÁO"_s);
    QTRY_COMPARE(chat->searchLabel(), u"4/4"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {1, 3, 6, 8}));
    QCOMPARE(chat->currentMatchMessageIndex(), 8);
    QCOMPARE(chat->searchQuery(), u"BÁO CÁO"_s);

    chat->searchNext();
    QCOMPARE(chat->searchLabel(), u"1/4"_s);
    QCOMPARE(chat->currentMatchMessageIndex(), 1);
    chat->searchPrevious();
    QCOMPARE(chat->searchLabel(), u"4/4"_s);
    chat->searchPrevious();
    QCOMPARE(chat->searchLabel(), u"3/4"_s);

    // Spaces are part of the needle.
    chat->evaluateSearch(u" số 6"_s);
    QCOMPARE(chat.state().searchResults, QList<int> {6});
    chat->evaluateSearch(u"cáo  số"_s);
    QCOMPARE(chat->searchLabel(), u"0/0"_s);
    chat->searchNext();
    QCOMPARE(chat->searchLabel(), u"0/0"_s);

    chat->stopSearch();
    QVERIFY(!chat->isSearching());
    QCOMPARE(chat.state().searchResults, QList<int> {});
}

void TestChatVM::searchDebounceAndBlank()
{
    Fixture f;
    f.history.add(0, 9);
    Chat chat(f);
    chat.settle();
    chat->startSearch();

    int evaluations = 0;
    QObject::connect(chat.vm.get(), &ChatVM::stateChanged, [&] { ++evaluations; });
    chat->search(u"t"_s);
    chat->search(u"ti"_s);
    chat->search(u"tin m3"_s);
    QTRY_COMPARE(chat->searchQuery(), u"tin m3"_s);
    QCOMPARE(evaluations, 1);
    QCOMPARE(chat.state().searchResults, QList<int> {3});

    chat->search(u" "_s);
    QTRY_COMPARE(chat->searchQuery(), QString());
    QCOMPARE(chat->searchTotal(), 0);
    QCOMPARE(chat.state().searchCurrentIndex, -1);
    QVERIFY(chat->isSearching());

    // Closing drops a search still waiting for its delay.
    chat->search(u"tin"_s);
    chat->stopSearch();
    QTest::qWait(50);
    QCOMPARE(chat->searchTotal(), 0);
}

void TestChatVM::findMessageIndex_data()
{
    QTest::addColumn<int>("historySize");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("requests");

    QTest::newRow("loaded") << 120 << u"m100"_s << 30 << 1;
    QTest::newRow("two pages back") << 120 << u"m5"_s << 5 << 3;
    QTest::newRow("older than the whole history") << 120 << u"nowhere"_s << -1 << 3;
    // 20 loads reach 1050 messages back: m949 is the oldest reachable.
    QTest::newRow("the oldest a jump reaches") << 1100 << u"m50"_s << 0 << 21;
    QTest::newRow("beyond 20 pages") << 1100 << u"m49"_s << -1 << 21;
}

void TestChatVM::findMessageIndex()
{
    QFETCH(int, historySize);
    QFETCH(QString, id);
    Fixture f;
    f.history.add(0, historySize - 1);
    Chat chat(f);
    chat.settle();

    const int index = QCoro::waitFor(chat->findMessageIndex(id));
    QTEST(index, "index");
    if (index >= 0)
        QCOMPARE(chat.state().messages[index].id, id);
    QTEST(f.api.calls.value(u"getMessages"_s), "requests");
    chat.verifyRows();
}

void TestChatVM::groupOperations()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();

    QVERIFY(QCoro::waitFor(chat->removeMember(u"u7"_s)));
    QVERIFY(QCoro::waitFor(chat->grantAdmin(u"u8"_s)));
    QVERIFY(QCoro::waitFor(chat->renameGroup(u"  Nhóm mới "_s)));
    QVERIFY(!QCoro::waitFor(chat->renameGroup(u"   "_s)));
    QCOMPARE(f.hub.sent,
        (QStringList {
            u"RemoveMemberFromGroup c1 u7"_s, u"SetGroupAdmin c1 u8"_s, u"RenameGroup c1 Nhóm mới"_s}));

    f.hub.result = false;
    QVERIFY(!QCoro::waitFor(chat->leaveGroup()));
    QVERIFY(f.list.find(u"c1"_s));
    f.hub.result = true;
    QSignalSpy left(chat.vm.get(), &ChatVM::left);
    chat->leave();
    QTRY_COMPARE(left.size(), 1);
    QVERIFY(!f.list.find(u"c1"_s));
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
    int changes = 0;
    QObject::connect(vm, &ChatVM::stateChanged, [&] { ++changes; });
    QObject::connect(vm, &ChatVM::messagesChanged, [&] { ++changes; });

    std::shared_ptr<ChatVM> kept;
    if (deleted) {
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
    QCOMPARE(changes, 0);
    QVERIFY(f.sent(u"MarkConversationRead"_s).isEmpty());
    QCOMPARE(vm.isNull(), deleted);
    if (vm) {
        QVERIFY(vm->state().messages.isEmpty());
        QCOMPARE(vm->messageModel()->rowCount(), 0);
        // The events of a disposed chat reach nothing either.
        Q_EMIT f.hub.onMessageReceived(message(u"x"_s));
        QVERIFY(vm->state().messages.isEmpty());
        QCOMPARE(changes, 0);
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
    QTRY_COMPARE(first.chat()->messageCount(), 10);

    QPointer<ChatVM> old = first.chat();
    QSignalSpy rebound(&first, &ChatHandle::chatChanged);
    first.setConversationId(u"c2"_s);
    QCOMPARE(rebound.size(), 1);
    QVERIFY(!old->isDisposed()); // still held
    second.reset();
    QVERIFY(old->isDisposed());
    QCOMPARE(registry.find(u"c1"_s), nullptr);

    // Asking again starts from scratch.
    auto fresh = registry.acquire(u"c1"_s);
    QVERIFY(fresh.get() != old.data() || !old);
    QVERIFY(fresh->state().isLoading);
    QTRY_COMPARE(fresh->messageCount(), 10);
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 3); // c1, c2, c1 again
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
}

QTEST_GUILESS_MAIN(TestChatVM)
#include "tst_chat_vm.moc"
