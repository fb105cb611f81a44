#include "fakes/fake_services.h"
#include "utils/text_formatters.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/signalr_connected_vm.h"
#include "views/home_presenter.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestHomeTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void unreadTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << 0 << QString() << u"TIN NHẮN"_s;
        QTest::newRow("negative is none") << -3 << QString() << u"TIN NHẮN"_s;
        QTest::newRow("one") << 1 << u"1"_s << u"TIN NHẮN (1)"_s;
        QTest::newRow("99 in full") << 99 << u"99"_s << u"TIN NHẮN (99)"_s;
        // The title keeps the whole total; only the badge is capped.
        QTest::newRow("100 capped") << 100 << u"99+"_s << u"TIN NHẮN (100)"_s;
        QTest::newRow("thousands") << 12345 << u"99+"_s << u"TIN NHẮN (12345)"_s;
    }
    void unreadTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, badge);
        QFETCH(QString, title);
        QCOMPARE(text_formatters::unreadBadgeText(count), badge);
        QCOMPARE(HomePresenter::unreadBadge(count), badge);
        QCOMPARE(text_formatters::messagesTitle(count), title);
    }

    void connectionText()
    {
        QCOMPARE(text_formatters::connectionStateText(true), u"Đã kết nối"_s);
        QCOMPARE(text_formatters::connectionStateText(false), u"Đang mất kết nối"_s);
    }

    // The header follows the state it was handed, and reads sensibly before
    // it has any.
    void presenterFollowsItsState()
    {
        HomePresenter texts;
        QCOMPARE(texts.title(), u"TIN NHẮN"_s);
        QCOMPARE(texts.connectionText(), u"Đang mất kết nối"_s);

        AppSession session;
        FakeApi api(session);
        FakeHub hub(session);
        ConversationListVM list(api, hub, session);
        SignalRConnectedVM connection(hub);
        QSignalSpy titleChanges(&texts, &HomePresenter::conversationsChanged);
        QSignalSpy connectionChanges(&texts, &HomePresenter::connectionChanged);
        texts.setConversations(&list);
        texts.setConnection(&connection);
        QCOMPARE(titleChanges.count(), 1);
        QCOMPARE(connectionChanges.count(), 1);

        Q_EMIT hub.onConnectionChanged(true);
        QCOMPARE(connectionChanges.count(), 2);
        QVERIFY(texts.connected());
        QCOMPARE(texts.connectionText(), u"Đã kết nối"_s);

        Q_EMIT list.totalUnreadChanged();
        QCOMPARE(titleChanges.count(), 2);

        // Let go of: no more notices from it.
        texts.setConnection(nullptr);
        Q_EMIT hub.onConnectionChanged(false);
        QCOMPARE(connectionChanges.count(), 3);
        QVERIFY(!texts.connected());
    }
};

QTEST_MAIN(TestHomeTexts)
#include "tst_home_texts.moc"
