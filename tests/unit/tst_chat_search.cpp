// A chat's search bar over the loaded messages: matching, moving between
// matches, the current match as a list row, the delay and closing.

#include "chat_test_support.h"

#include <QSignalSpy>

using namespace chat_test;

class TestChatSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search();
    void currentMatchRowFollowsNewMessages();
    void searchDebounceAndBlank();
};

void TestChatSearch::search()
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
    ChatSearch &search = *chat.search();

    search.startSearch();
    QVERIFY(search.isSearching());
    QCOMPARE(search.searchLabel(), u"0/0"_s);
    QCOMPARE(search.currentMatchRow(), -1);
    search.search(u"BÁO CÁO"_s);
    QTRY_COMPARE(search.searchLabel(), u"4/4"_s);
    QCOMPARE(chat.state().searchResults, (QList<int> {1, 3, 6, 8}));
    // The newest match first, as a row of the list: m8 is row 1.
    QCOMPARE(search.currentMatchRow(), 1);
    QCOMPARE(chat.messageModel()->at(1).id, u"m8"_s);
    QCOMPARE(search.searchQuery(), u"BÁO CÁO"_s);

    search.searchNext();
    QCOMPARE(search.searchLabel(), u"1/4"_s);
    QCOMPARE(search.currentMatchRow(), 8);
    QCOMPARE(chat.messageModel()->at(8).id, u"m1"_s);
    search.searchPrevious();
    QCOMPARE(search.searchLabel(), u"4/4"_s);
    search.searchPrevious();
    QCOMPARE(search.searchLabel(), u"3/4"_s);
    QCOMPARE(search.currentMatchRow(), 3);

    // Spaces are part of the needle.
    search.evaluateSearch(u" số 6"_s);
    QCOMPARE(chat.state().searchResults, QList<int> {6});
    search.evaluateSearch(u"cáo  số"_s);
    QCOMPARE(search.searchLabel(), u"0/0"_s);
    QCOMPARE(search.currentMatchRow(), -1);
    search.searchNext();
    QCOMPARE(search.searchLabel(), u"0/0"_s);

    search.stopSearch();
    QVERIFY(!search.isSearching());
    QCOMPARE(chat.state().searchResults, QList<int> {});
}

// A new message takes row 0 and pushes the current match up a row; the
// search says so.
void TestChatSearch::currentMatchRowFollowsNewMessages()
{
    Fixture f;
    f.history.add(0, 9);
    Chat chat(f);
    chat.settle();
    chat.search()->startSearch();
    chat.search()->evaluateSearch(u"tin m7"_s);
    QCOMPARE(chat.search()->currentMatchRow(), 2);
    QSignalSpy changed(chat.search(), &ChatSearch::changed);

    Q_EMIT f.hub.onMessageReceived(message(u"new"_s, {}, u"u3"_s, 500));
    QCOMPARE(chat.search()->currentMatchRow(), 3);
    QCOMPARE(chat.messageModel()->at(3).id, u"m7"_s);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(chat.search()->searchLabel(), u"1/1"_s);
}

void TestChatSearch::searchDebounceAndBlank()
{
    Fixture f;
    f.history.add(0, 9);
    Chat chat(f);
    chat.settle();
    ChatSearch &search = *chat.search();
    search.startSearch();

    QSignalSpy evaluations(&search, &ChatSearch::changed);
    search.search(u"t"_s);
    search.search(u"ti"_s);
    search.search(u"tin m3"_s);
    QTRY_COMPARE(search.searchQuery(), u"tin m3"_s);
    QCOMPARE(evaluations.size(), 1);
    QCOMPARE(chat.state().searchResults, QList<int> {3});

    search.search(u" "_s);
    QTRY_COMPARE(search.searchQuery(), QString());
    QCOMPARE(search.searchTotal(), 0);
    QCOMPARE(chat.state().searchCurrentIndex, -1);
    QVERIFY(search.isSearching());

    // Closing drops a search still waiting for its delay.
    search.search(u"tin"_s);
    search.stopSearch();
    QTest::qWait(50);
    QCOMPARE(search.searchTotal(), 0);
}

QTEST_GUILESS_MAIN(TestChatSearch)
#include "tst_chat_search.moc"
