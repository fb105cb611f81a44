// The chat pane's date separators, key rules and openable addresses.
#include "utils/safe_url.h"
#include "views/chat/chat_pane_texts.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The tests here call free functions with no chat or services behind them. Qt Test pairs a slot
// with the _data slot of the same name and runs it once per row, so renaming one without the other
// leaves the test without rows.
class TestChatPaneTexts : public QObject
{
    Q_OBJECT

    static QDateTime local(int y, int m, int d, int h, int min)
    {
        // Both sides of a comparison are built in the machine's own zone, so the expected texts
        // hold whatever zone the tests run in.
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
    }

private Q_SLOTS:
    void separator_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // Five minutes past midnight: 23:59 yesterday is just six minutes earlier, so the calendar
        // day has to decide, not the hours elapsed.
        const QDateTime now = local(2026, 12, 15, 0, 5);
        QTest::newRow("00:01 today") << local(2026, 12, 15, 0, 1) << now << u"Hôm nay"_s;
        QTest::newRow("23:59 yesterday") << local(2026, 12, 14, 23, 59) << now << u"Hôm qua"_s;
        QTest::newRow("00:00 yesterday") << local(2026, 12, 14, 0, 0) << now << u"Hôm qua"_s;
        QTest::newRow("two days ago") << local(2026, 12, 13, 23, 59) << now << u"13/12/2026"_s;
        // Single-digit day and month show the zero padding, and 4 March shows that the day comes
        // before the month.
        QTest::newRow("two digit day and month") << local(2026, 3, 4, 9, 0) << now << u"04/03/2026"_s;
        // Same day and month as now, so a comparison that left out the year would call it today.
        QTest::newRow("last year") << local(2025, 12, 15, 12, 0) << now << u"15/12/2025"_s;
        QTest::newRow("late evening today")
            << local(2026, 12, 15, 23, 59) << local(2026, 12, 15, 23, 59) << u"Hôm nay"_s;
        // A server instant in UTC is read in local time.
        QTest::newRow("utc instant") << local(2026, 12, 15, 0, 1).toUTC() << now << u"Hôm nay"_s;
    }
    void separator()
    {
        QFETCH(QDateTime, sentAt);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        QCOMPARE(chat_pane::dateSeparatorText(sentAt, now), text);
    }

    void newDay()
    {
        QVERIFY(chat_pane::startsNewDay(local(2026, 12, 14, 23, 59), local(2026, 12, 15, 0, 1)));
        QVERIFY(!chat_pane::startsNewDay(local(2026, 12, 15, 0, 1), local(2026, 12, 15, 23, 59)));
        // The first instant is in UTC and must be converted before the dates are compared. Where
        // local time is more than eight hours ahead, 08:00 still falls on the previous UTC date.
        QVERIFY(!chat_pane::startsNewDay(local(2026, 12, 15, 8, 0).toUTC(), local(2026, 12, 15, 9, 0)));
    }

    void searchKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        using chat_pane::SearchKey;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << int(SearchKey::Older);
        // The keypad's Enter has its own key code and carries KeypadModifier, so a test for "no
        // modifiers at all" would miss it.
        QTest::newRow("keypad enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(SearchKey::Older);
        QTest::newRow("shift enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier)
                                     << int(SearchKey::Newer);
        QTest::newRow("shift keypad enter")
            << int(Qt::Key_Enter) << int(Qt::ShiftModifier | Qt::KeypadModifier) << int(SearchKey::Newer);
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << int(SearchKey::Close);
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << int(SearchKey::Ignore);
    }
    void searchKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, action);
        QCOMPARE(int(chat_pane::searchKeyAction(key, Qt::KeyboardModifiers(modifiers))), action);
    }

    void searchShortcut()
    {
        QVERIFY(chat_pane::isSearchShortcut(Qt::Key_F, Qt::ControlModifier));
        QVERIFY(chat_pane::isSearchShortcut(Qt::Key_F, Qt::MetaModifier));
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_F, Qt::NoModifier));
        // One extra modifier is enough to refuse the shortcut.
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier));
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_G, Qt::ControlModifier));
    }

    void openableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << u"http://127.0.0.1:5000/files/a.pdf"_s << true;
        // The scheme is matched without regard to case, and an escaped space in the path does no
        // harm.
        QTest::newRow("https") << u"HTTPS://example.vn/f/b%20c.docx"_s << true;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("relative") << u"/files/a.pdf"_s << false;
        QTest::newRow("empty") << QString() << false;
        // The right scheme is not enough: an address without a host is refused.
        QTest::newRow("no host") << u"http://"_s << false;
    }
    void openableUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(safe_url::isOpenable(url), openable);
    }
};

QTEST_GUILESS_MAIN(TestChatPaneTexts)
#include "tst_chat_pane_texts.moc"
