// A chat's timeline against scripted services: the first page, older pages,
// hub events, the typing line and the reload after the hub reconnects.

#include "chat_test_support.h"

#include <QSignalSpy>

using namespace chat_test;

// Drives an open chat through a scripted API and a fake hub, and checks its timeline as pages,
// events and reconnects arrive. A test first fills the fixture's history or replaces a service
// function, then builds the chat and lets it settle, because the first page is requested on
// opening. It then emits hub signals or asks for older pages, and compares the loaded state with
// what the server side holds. State runs oldest first while the list model runs newest first, so
// state index i is row count - 1 - i.
class TestChatTimeline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test and pairs it by name with the slot ending in _data,
    // which only supplies rows. Renaming one of a pair without the other leaves the test without
    // its columns.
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
    void resynchronisation_data();
    void resynchronisation();
    void resynchronisationAfterFailedFirstPage_data();
    void resynchronisationAfterFailedFirstPage();
    void failedResynchronisationIsRetried_data();
    void failedResynchronisationIsRetried();
    void messageShownOnceWhateverTheOrder_data();
    void messageShownOnceWhateverTheOrder();
};

// The expected figures follow from a page of 50 messages: a page shorter than that ends the
// history, a full one means another request may bring more.
void TestChatTimeline::paging_data()
{
    QTest::addColumn<int>("historySize");
    QTest::addColumn<int>("olderLoads");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("requests");

    // With historySize 0 the fixture is filled from 0 to -1, which adds nothing. The single empty
    // page already settles hasMore, so the older load makes no second request.
    QTest::newRow("empty conversation") << 0 << 1 << 0 << false << 1;
    QTest::newRow("short first page") << 30 << 1 << 30 << false << 1;
    // A full page of 50 cannot show that it is the last one. It takes a second request, answered
    // with nothing, to turn hasMore off.
    QTest::newRow("exactly one page, then an empty one") << 50 << 1 << 50 << false << 2;
    QTest::newRow("two pages of 120") << 120 << 1 << 100 << true << 2;
    // The pages bring 50, 50 and 20 messages. The third is short, so hasMore turns false after
    // three requests.
    QTest::newRow("all of 120") << 120 << 2 << 120 << false << 3;
    // Five older loads still cost three requests in all: once the short page has come, the
    // remaining three loads must not reach the API.
    QTest::newRow("nothing more to ask") << 120 << 5 << 120 << false << 3;
}

void TestChatTimeline::paging()
{
    QFETCH(int, historySize);
    QFETCH(int, olderLoads);
    Fixture f;
    f.history.add(0, historySize - 1);
    Chat chat(f);
    // Checked before settling, since the chat has to report loading from the moment it is built
    // and not only once the event loop runs.
    QVERIFY(chat.timeline()->isLoading());
    chat.settle();
    QVERIFY(!chat.timeline()->isLoading());
    QCOMPARE(f.list.openConversationId(), u"c1"_s);
    // Comparing the whole list, not just looking for an entry, proves that opening the chat marks
    // it read exactly once.
    QCOMPARE(f.sent(u"MarkConversationRead"_s), QStringList {u"MarkConversationRead c1"_s});
    chat.verifyRows();

    for (int i = 0; i < olderLoads; ++i) {
        chat.loadOlder();
        chat.verifyRows();
    }
    QFETCH(int, loaded);
    // The loaded messages are the newest ones, so with 100 of 120 loaded the ids run from m20 to
    // m119.
    QCOMPARE(chat.ids(), range(historySize - loaded, historySize - 1));
    QCOMPARE(chat.timeline()->messageCount(), loaded);
    QTEST(chat.timeline()->hasMore(), "hasMore");
    QTEST(f.api.calls.value(u"getMessages"_s), "requests");
}

void TestChatTimeline::olderPageOverlapShiftsSearch_data()
{
    QTest::addColumn<int>("fresh");
    QTest::addColumn<int>("overlap");
    QTest::addColumn<bool>("hasMore");

    // Whether more may exist depends on the page's size before duplicates are dropped: 12 or 15
    // messages fall short of 50, while 45 new plus 5 repeated make a full page although only 45
    // are added.
    QTest::newRow("12 new") << 12 << 0 << false;
    QTest::newRow("12 new and 3 already loaded") << 12 << 3 << false;
    // The raw page decides whether more may exist.
    QTest::newRow("full page with overlap") << 45 << 5 << true;
}

// Search results are stored as indexes into the message list, so messages put in front must shift
// them by the number really added, not by the size of the page.
void TestChatTimeline::olderPageOverlapShiftsSearch()
{
    QFETCH(int, fresh);
    QFETCH(int, overlap);
    Fixture f;
    f.history.add(100, 149);
    // These are positions in the history, so the matches are m110 and m140. They differ in case
    // from each other and from the needle, which must not matter.
    f.history.messages[10].content = u"Họp lúc 9 giờ"_s;
    f.history.messages[40].content = u"họp xong"_s;
    Chat chat(f);
    chat.settle();

    chat.search()->startSearch();
    chat.search()->evaluateSearch(u"HỌP"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {10, 40}));
    // The search starts on the newest match, index 40, and one step back leads to index 10. With
    // 50 messages loaded that is row 50 - 1 - 10 = 39.
    chat.search()->searchPrevious();
    QCOMPARE(chat.search()->currentMatchMessageIndex(), 10);
    QCOMPARE(chat.search()->currentMatchRow(), 39);

    // An older page that repeats some loaded messages (as a server does when
    // messages share the cursor's instant).
    QList<MessageDto> page;
    // The page is built newest first. An overlap of 3 gives m102, m101, m100, and the new messages
    // follow with ever earlier instants: old0, old1 and so on.
    for (int i = 0; i < overlap; ++i)
        page.append(f.history.messages[overlap - 1 - i]);
    for (int i = 0; i < fresh; ++i)
        page.append(message(u"old"_s + QString::number(i), {}, u"u2"_s, -i));
    f.api.messages = [page](QString, std::optional<QDateTime>) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto>(page);
    };
    chat.loadOlder();

    QCOMPARE(chat.state().messages.size(), 50 + fresh);
    // The page is turned round on its way into the state: with 12 new messages old11 is the oldest
    // and comes first, and m100 moves from index 0 to 12.
    QCOMPARE(chat.state().messages.first().id, u"old%1"_s.arg(fresh - 1));
    QCOMPARE(chat.state().messages[fresh].id, u"m100"_s);
    // With 12 new and 3 repeated messages the matches move to 22 and 52. Counting the repeated
    // ones as well would give 25 and 55, which are other messages.
    QCOMPARE(chat.state().searchResults, (QList<int> {10 + fresh, 40 + fresh}));
    // The current index is a place in the results, not in the messages, so it stays 0 while the
    // result it points to changes from 10 to 10 + fresh.
    QCOMPARE(chat.state().searchCurrentIndex, 0);
    QCOMPARE(chat.state().messages[chat.search()->currentMatchMessageIndex()].content, u"Họp lúc 9 giờ"_s);
    // Older messages go below: the match keeps its row.
    QCOMPARE(chat.search()->currentMatchRow(), 39);
    QCOMPARE(chat.messageModel()->at(39).content, u"Họp lúc 9 giờ"_s);
    QTEST(chat.timeline()->hasMore(), "hasMore");
    chat.verifyRows();
}

// Holds an older page back at a gate while a hub event adds a message at the other end, so both
// ends of the list change during one load.
void TestChatTimeline::messageArrivingWhileOlderPageLoads()
{
    Fixture f;
    f.history.add(0, 99);
    Chat chat(f);
    chat.settle();

    Gate gate;
    QList<std::optional<QDateTime>> cursors;
    // The original function is copied before it is replaced. The replacement calls the copy, as
    // going through f.api.messages would call itself again.
    const auto serve = f.api.messages;
    f.api.messages = [&](QString id, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        cursors.append(before);
        co_await gate.wait();
        co_return co_await serve(id, before);
    };
    chat.timeline()->loadOlderMessages();
    QVERIFY(chat.timeline()->isLoadingOlder());
    // A second scroll while the page loads asks for nothing.
    chat.timeline()->loadOlderMessages();
    // One request for the first page and one for the older page. The second call made while
    // loading must add none.
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 2);

    Q_EMIT f.hub.onMessageReceived(message(u"new"_s, {}, u"u3"_s, 500));
    chat.verifyRows();
    gate.open();
    QTRY_VERIFY(!chat.timeline()->isLoadingOlder());
    // The page asked for is the one before the oldest loaded message.
    QCOMPARE(cursors, QList<std::optional<QDateTime>> {kEpoch.addSecs(50)});
    // The older page goes in front of m50 and the message that came meanwhile keeps its place at
    // the end.
    QCOMPARE(chat.ids(), range(0, 99) << u"new"_s);
    chat.verifyRows();
}

void TestChatTimeline::firstPageFailsOrConversationUnknown()
{
    Fixture f;
    f.api.messages = [](QString, std::optional<QDateTime>) -> QCoro::Task<QList<MessageDto>> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of travelling in the task
        // to whoever awaits it.
        throw ApiException(u"Lỗi tải tin nhắn"_s);
        co_return {};
    };
    Chat failing(f);
    failing.settle();
    QVERIFY(!failing.timeline()->isLoading());
    QVERIFY(failing.timeline()->hasError());
    QCOMPARE(failing.timeline()->errorText(), u"Lỗi tải tin nhắn"_s);
    // A conversation whose messages could not be shown must not be marked as read.
    QVERIFY(f.sent(u"MarkConversationRead"_s).isEmpty());
    // A later change of the pinned list leaves the reason in place.
    Q_EMIT f.hub.onPinnedMessagesChanged({u"c1"_s, {}});
    QCOMPARE(failing.timeline()->errorText(), u"Lỗi tải tin nhắn"_s);

    Chat unknown(f, u"c9"_s);
    unknown.settle();
    QVERIFY(!unknown.timeline()->isLoading());
    QCOMPARE(unknown.timeline()->errorText(), ChatTimeline::kNotFound);
    QVERIFY(!unknown->hasConversation());
    // Both chats share the fixture, so these totals belong to the failing chat alone: the unknown
    // conversation is turned down without asking for messages or pins.
    QCOMPARE(f.api.calls.value(u"getMessages"_s), 1);
    QCOMPARE(f.api.calls.value(u"getPinnedMessages"_s), 1);
}

void TestChatTimeline::incomingMessage_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<bool>("appended");
    QTest::addColumn<bool>("readMark");

    QTest::newRow("someone else's") << u"u2"_s << u"c1"_s << true << true;
    // The user's own message is shown, but it gives no reason to mark the conversation read again.
    QTest::newRow("own") << u"me"_s << u"c1"_s << true << false;
    QTest::newRow("another conversation") << u"u2"_s << u"c2"_s << false << false;
}

void TestChatTimeline::incomingMessage()
{
    QFETCH(QString, sender);
    QFETCH(QString, conversation);
    Fixture f;
    f.history.add(0, 4);
    Chat chat(f);
    chat.settle();
    // Opening the chat has already sent a read mark. Unless it is cleared, the check below would
    // find that one and pass for every row.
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

// An edit event replaces the text of a loaded message but must not wipe its reactions, and the
// pinned copy of the same message has to follow.
void TestChatTimeline::editKeepsReactionsAndUpdatesPins()
{
    Fixture f;
    f.history.add(0, 4);
    f.history.messages[2].reactions = {{u"👍"_s, 2, true}};
    MessageDto pinnedOnly = message(u"old"_s, u"ghim cũ"_s);
    // Serves one pinned message that is also loaded and one that is not, because an edit treats
    // the two differently.
    f.api.pinned = [&](QString) -> QCoro::Task<QList<MessageDto>> {
        co_return QList<MessageDto> {f.history.messages[2], pinnedOnly};
    };
    Chat chat(f);
    chat.settle();
    chat.verifyRows();

    MessageDto edited = f.history.messages[2];
    edited.content = u"đã sửa"_s;
    edited.isEdited = true;
    // The event carries no reactions while the loaded message has some. Copying the event over the
    // message as a whole would lose them.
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

// One deletion touches several parts of the chat: the message's text, the quotes in its replies,
// the reply being composed and the search results.
void TestChatTimeline::deletionWithRepliesAndReplyTarget()
{
    Fixture f;
    f.history.add(0, 5);
    f.history.messages[1].content = u"hẹn gặp"_s;
    for (int i : {3, 5}) {
        f.history.messages[i].replyToMessageId = u"m1"_s;
        f.history.messages[i].replyToContent = u"hẹn gặp"_s;
        f.history.messages[i].replyToSenderName = u"Người u2"_s;
    }
    // Has similar words to m1 but is no reply, so it shows that quotes are found by the id replied
    // to and not by their text.
    f.history.messages[4].content = u"hẹn gặp lại"_s;
    Chat chat(f);
    chat.settle();
    chat.composer()->setReply(u"m1"_s);
    chat.search()->startSearch();
    chat.search()->evaluateSearch(u"hẹn"_s);
    // Messages 3 and 5 quote the word but are not found: the search looks at a message's own
    // content, not at what it replies to.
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
    // The composer was replying to m1, and a reply to a deleted message cannot be kept.
    QVERIFY(!chat.composer()->hasReply());
    chat.verifyRows();
    // The search runs again and no longer finds the deleted message.
    QTRY_COMPARE(chat.state().searchResults, (QList<int> {4}));

    // Deleting another message keeps an unrelated reply target.
    chat.composer()->setReply(u"m4"_s);
    Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m0"_s});
    QCOMPARE(chat.composer()->replyToMessageId(), u"m4"_s);
    chat.verifyRows();
}

using Summaries = QList<ReactionSummaryDto>;

// Each row gives the summaries before, one event and the summaries after. A summary holds the
// emoji, its count and whether the signed-in user is among those who chose it.
void TestChatTimeline::reactions_data()
{
    QTest::addColumn<Summaries>("before");
    QTest::addColumn<ReactionDto>("event");
    QTest::addColumn<Summaries>("after");

    const QString heart = u"❤️"_s;
    const QString thumbs = u"👍"_s;
    const QString smile = u"😀"_s;
    // Fixes the message to m2 in c1, which is the one the test looks at, so rows vary only in
    // user, emoji, previous emoji and the removal flag.
    auto event = [](const QString &user, const QString &emoji, const QString &previous, bool remove) {
        return ReactionDto {u"m2"_s, u"c1"_s, user, emoji, previous, remove};
    };
    QTest::newRow("another user's heart on a bare message")
        << Summaries {} << event(u"u2"_s, heart, {}, false) << Summaries {{heart, 1, false}};
    // The thumbs-up falls from 1 to 0 and its entry goes. The heart rises from 1 to 2 and becomes
    // mine, without moving behind the others.
    QTest::newRow("I switch from thumbs-up to heart: heart keeps its place")
        << Summaries {{smile, 1, false}, {thumbs, 1, true}, {heart, 1, false}}
        << event(u"me"_s, heart, thumbs, false) << Summaries {{smile, 1, false}, {heart, 2, true}};
    // What a removal takes away is read from the previous emoji: the heart falls from 2 to 1 and
    // is no longer mine.
    QTest::newRow("removal named only in previousEmoji")
        << Summaries {{heart, 2, true}} << event(u"me"_s, heart, heart, true)
        << Summaries {{heart, 1, false}};
    QTest::newRow("removal without previousEmoji changes nothing")
        << Summaries {{heart, 1, false}} << event(u"u2"_s, heart, {}, true) << Summaries {{heart, 1, false}};
    // The heart falls from 2 to 1 and the thumbs-up rises to 2. Both stay marked as mine, since
    // the event comes from u2 and only my own events may change that flag.
    QTest::newRow("another user's switch keeps my flags")
        << Summaries {{heart, 2, true}, {thumbs, 1, true}} << event(u"u2"_s, thumbs, heart, false)
        << Summaries {{heart, 1, true}, {thumbs, 2, true}};
    QTest::newRow("a new emoji goes last")
        << Summaries {{heart, 1, false}} << event(u"me"_s, smile, {}, false)
        << Summaries {{heart, 1, false}, {smile, 1, true}};
    QTest::newRow("an unknown previous emoji is not counted below zero")
        << Summaries {{heart, 1, false}} << event(u"u2"_s, {}, smile, false) << Summaries {{heart, 1, false}};
}

void TestChatTimeline::reactions()
{
    QFETCH(Summaries, before);
    QFETCH(ReactionDto, event);
    Fixture f;
    f.history.add(0, 4);
    f.history.messages[2].reactions = before;
    Chat chat(f);
    chat.settle();

    // Created after settling, so that only the event's own model change is counted.
    QSignalSpy changed(chat.messageModel(), &QAbstractItemModel::dataChanged);
    Q_EMIT f.hub.onReactionUpdated(event);
    QTEST(chat.state().messages[2].reactions, "after");
    chat.verifyRows();
    QFETCH(Summaries, after);
    // Rows whose summaries stay the same are left out here: the test makes no claim about whether
    // the model signals for them.
    if (after != before) {
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 2); // 5 rows, index 2 from either end
        // The third argument of dataChanged lists the roles. Naming just the message role tells
        // the view to refresh nothing else of the row.
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int> {MessageListModel::MessageRole});
    }

    // Another conversation's or an unloaded message's reaction is ignored.
    Q_EMIT f.hub.onReactionUpdated({u"m2"_s, u"c2"_s, u"u2"_s, u"👍"_s, {}, false});
    Q_EMIT f.hub.onReactionUpdated({u"zz"_s, u"c1"_s, u"u2"_s, u"👍"_s, {}, false});
    QCOMPARE(chat.state().messages[2].reactions, after);
}

// The line shows one name, that of the last person who started typing in this conversation. Chi
// types in c2 and therefore does not replace Bình.
void TestChatTimeline::typingLine()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    Q_EMIT f.hub.onUserTyping({u"c1"_s, u"An"_s});
    Q_EMIT f.hub.onUserTyping({u"c1"_s, u"Bình"_s});
    Q_EMIT f.hub.onUserTyping({u"c2"_s, u"Chi"_s});
    QCOMPARE(chat.timeline()->typingText(), u"Bình đang nhập…"_s);
    // Anyone's stop clears the line.
    Q_EMIT f.hub.onUserStoppedTyping({u"c1"_s, u"An"_s});
    QCOMPARE(chat.timeline()->typingText(), QString());
}

void TestChatTimeline::resynchronisation_data()
{
    QTest::addColumn<int>("missed");
    QTest::addColumn<QStringList>("expected");

    // The fresh page holds m10 to m59 and what was loaded is m0 to m49, so the two join without a
    // gap.
    QTest::newRow("10 missed: the fresh page overlaps") << 10 << range(0, 59);
    // The fresh page holds m60 to m109 and does not reach back to m49. The loaded messages are
    // kept and m50 to m59 are not fetched.
    QTest::newRow("60 missed: 10 stay missing") << 60 << (range(0, 49) << range(60, 109));
}

void TestChatTimeline::resynchronisation()
{
    QFETCH(int, missed);
    Fixture f;
    f.history.add(0, 49);
    Chat chat(f);
    chat.settle();
    chat.search()->startSearch();
    chat.search()->evaluateSearch(u"tin m4"_s);
    // Drops the read mark sent on opening, so the single one expected below is the reload's.
    f.hub.sent.clear();

    // Added to the history without any hub event, as messages sent while the connection was down.
    f.history.add(50, 49 + missed);
    // The server's version of a loaded message changed during the outage.
    f.history.messages[45].content = u"tin m45 đã sửa"_s;
    f.history.messages[45].isEdited = true;
    Q_EMIT f.hub.onReconnected();

    // This check does not wait, so it relies on the scripted page having been applied by the time
    // the signal's handlers return.
    QTEST(chat.ids(), "expected");
    // Only a message inside the fresh page takes the server's version. With 10 missed the page
    // starts at m10 and includes m45; with 60 missed it starts at m60, so the old copy stays.
    QCOMPARE(chat.state().messages[45].isEdited, missed < 50);
    QVERIFY(chat.timeline()->hasMore());
    QCOMPARE(f.sent(u"MarkConversationRead"_s), QStringList {u"MarkConversationRead c1"_s});
    // Once on opening and once more after the reconnect, since pins may have changed during the
    // outage too.
    QCOMPARE(f.api.calls.value(u"getPinnedMessages"_s), 2);
    chat.verifyRows();
    // The search runs again over the new list: "tin m4" finds m4 and m40..m49.
    QTRY_COMPARE(chat.search()->searchTotal(), 11);
}

void TestChatTimeline::resynchronisationAfterFailedFirstPage_data()
{
    QTest::addColumn<int>("historySize");
    QTest::addColumn<bool>("hasMore");

    QTest::newRow("a short conversation") << 7 << false;
    QTest::newRow("more than a page") << 80 << true;
    QTest::newRow("an empty conversation") << 0 << false;
}

// The first page fails, the hub reconnects and the reload succeeds: the
// chat shows the messages instead of the old error.
void TestChatTimeline::resynchronisationAfterFailedFirstPage()
{
    QFETCH(int, historySize);
    Fixture f;
    f.history.add(0, historySize - 1);
    // The replacement function captures the flag by reference, so clearing it later makes the same
    // function start to succeed.
    bool failing = true;
    const auto serve = f.api.messages;
    f.api.messages = [&](QString id, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        if (failing)
            throw ApiException(u"Lỗi tải tin nhắn"_s);
        co_return co_await serve(id, before);
    };
    Chat chat(f);
    chat.settle();
    QCOMPARE(chat.timeline()->errorText(), u"Lỗi tải tin nhắn"_s);
    // Watches from after the failure on, so what it records can only come from the reload.
    QSignalSpy loading(chat.timeline(), &ChatTimeline::loadingChanged);

    failing = false;
    Q_EMIT f.hub.onReconnected();
    QTRY_VERIFY(!chat.timeline()->hasError());
    QVERIFY(!loading.isEmpty());
    QVERIFY(!chat.timeline()->isLoading());
    QCOMPARE(chat.timeline()->errorText(), QString());
    QCOMPARE(chat.ids(), range(std::max(0, historySize - 50), historySize - 1));
    QTEST(chat.timeline()->hasMore(), "hasMore");
    chat.verifyRows();
    // Loading further back shows that the reload also left a usable cursor: with 80 messages it
    // brings m30 to m79, and the older page adds m0 to m29.
    if (historySize > 50) {
        chat.loadOlder();
        QCOMPARE(chat.ids(), range(0, historySize - 1));
    }
}

void TestChatTimeline::failedResynchronisationIsRetried_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("disposed");

    QTest::newRow("fails once") << 1 << false;
    // There are two retry delays but four failures, so the chat has to go on trying after the list
    // of delays is used up.
    QTest::newRow("fails past the last delay") << 4 << false;
    // Far more failures than the test has time for, so no request succeeds before the chat is
    // disposed.
    QTest::newRow("chat disposed while failing") << 1000 << true;
}

// The reload after a reconnect fails: it is tried again until it brings what
// was said meanwhile, then no more; a disposed chat tries nothing.
void TestChatTimeline::failedResynchronisationIsRetried()
{
    QFETCH(int, failures);
    QFETCH(bool, disposed);
    Fixture f;
    f.history.add(0, 9);
    // Starts at 0 so that the first page succeeds. The failures are set just before the reconnect
    // and then hit only the reload.
    int failing = 0;
    int asked = 0;
    const auto serve = f.api.messages;
    f.api.messages = [&](QString id, std::optional<QDateTime> before) -> QCoro::Task<QList<MessageDto>> {
        ++asked;
        if (failing > 0) {
            --failing;
            throw ApiException(u"Lỗi tải tin nhắn"_s);
        }
        co_return co_await serve(id, before);
    };
    Chat chat(f);
    // Short delays keep the test quick. They are set before the reconnect, ahead of the first
    // retry.
    chat.timeline()->resyncRetryDelaysMs = {10, 20};
    chat.settle();
    QCOMPARE(chat.ids(), range(0, 9));

    f.history.add(10, 14);
    failing = failures;
    asked = 0;
    Q_EMIT f.hub.onReconnected();
    if (disposed) {
        // Three requests are the first attempt and two retries, which proves that retrying is
        // under way before the chat is disposed.
        QTRY_VERIFY(asked >= 3);
        chat->dispose();
        const int before = asked;
        // Much longer than the longest delay of 20 ms, so a retry that survived the disposal would
        // show up in the count.
        QTest::qWait(100);
        QCOMPARE(asked, before);
        QCOMPARE(chat.ids(), range(0, 9));
        return;
    }
    QTRY_COMPARE(chat.ids(), range(0, 14));
    // Each failure costs one request and the success one more: 2 requests for one failure, 5 for
    // four.
    QCOMPARE(asked, failures + 1);
    QVERIFY(!chat.timeline()->hasError());
    // Succeeded: nothing more is asked.
    QTest::qWait(100);
    QCOMPARE(asked, failures + 1);
    chat.verifyRows();
}

void TestChatTimeline::messageShownOnceWhateverTheOrder_data()
{
    QTest::addColumn<bool>("eventFirst");
    QTest::addColumn<int>("eventMicros"); // the event's instant may differ from the page's

    QTest::newRow("event, then the reload") << true << 0;
    // The same message carries an instant 500 microseconds apart in the two sources, so
    // recognising it by its time would show it twice.
    QTest::newRow("event a little later than the page says, then the reload") << true << 500;
    QTest::newRow("reload, then the event") << false << 0;
}

// A message that reaches the open chat both by its event and in the reload
// after a reconnect is shown once, where the server has it.
void TestChatTimeline::messageShownOnceWhateverTheOrder()
{
    QFETCH(bool, eventFirst);
    QFETCH(int, eventMicros);
    Fixture f;
    f.history.add(0, 9);
    Chat chat(f);
    chat.settle();

    f.history.add(10, 12);
    // A copy, so changing its instant below leaves the history, and thus the page, as it was.
    MessageDto event = f.history.messages[12];
    event.sentAtExtraMicros = eventMicros;
    if (eventFirst)
        Q_EMIT f.hub.onMessageReceived(event);
    Q_EMIT f.hub.onReconnected();
    // Waits for m10 because only the reload can bring it. Waiting for m12 would end too early when
    // the event has already delivered that one.
    QTRY_VERIFY(chat.ids().contains(u"m10"_s));
    if (!eventFirst)
        Q_EMIT f.hub.onMessageReceived(event);
    // When the event came first, m12 stood directly after m9. The reload must put m10 and m11
    // between them and not add a second m12.
    QCOMPARE(chat.ids(), range(0, 12));
    chat.verifyRows();
}

// Runs the tests with a QCoreApplication, which gives timers and waits an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestChatTimeline)
#include "tst_chat_timeline.moc"
