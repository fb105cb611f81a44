// The chat pane's date separators, key rules and openable addresses.
#include "utils/safe_url.h"
#include "views/chat/chat_pane_texts.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Table-driven checks of pure functions: each result depends only on the arguments, with "now"
// passed in as well, so no test depends on the day it runs.
class TestChatPaneTexts : public QObject
{
    Q_OBJECT

    static QDateTime local(int y, int m, int d, int h, int min)
    {
        // Local time keeps the expected calendar days the same in whatever zone the machine uses.
        return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
    }

private Q_SLOTS:
    void separator_data()
    {
        QTest::addColumn<QDateTime>("sentAt");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        // Five minutes past midnight, so that calendar days and elapsed hours disagree: 23:59 is
        // only six minutes ago and already yesterday.
        const QDateTime now = local(2026, 12, 15, 0, 5);
        QTest::newRow("00:01 today") << local(2026, 12, 15, 0, 1) << now << u"Hôm nay"_s;
        QTest::newRow("23:59 yesterday") << local(2026, 12, 14, 23, 59) << now << u"Hôm qua"_s;
        // This is 24 h 5 min before now and still yesterday, while the next row, one minute
        // earlier, gets a full date. Counting hours instead of dates would not separate them this
        // way.
        QTest::newRow("00:00 yesterday") << local(2026, 12, 14, 0, 0) << now << u"Hôm qua"_s;
        QTest::newRow("two days ago") << local(2026, 12, 13, 23, 59) << now << u"13/12/2026"_s;
        // Day and month are padded to two digits, day first.
        QTest::newRow("two digit day and month") << local(2026, 3, 4, 9, 0) << now << u"04/03/2026"_s;
        // The same day and month one year back must not pass for today, so the year takes part in
        // the comparison.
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
        // The UTC row needs the conversion to local time: at UTC+7, 00:01 on the 15th is 17:01 on
        // the 14th in UTC, and reading that date directly would give yesterday's text.
        QCOMPARE(chat_pane::dateSeparatorText(sentAt, now), text);
    }

    void newDay()
    {
        // The earlier message comes first, the later one second. Two minutes across midnight start
        // a new day, while the nearly 24 hours within one date on the next line do not.
        QVERIFY(chat_pane::startsNewDay(local(2026, 12, 14, 23, 59), local(2026, 12, 15, 0, 1)));
        QVERIFY(!chat_pane::startsNewDay(local(2026, 12, 15, 0, 1), local(2026, 12, 15, 23, 59)));
        // The two times may use different time specs; they are compared by their local dates.
        QVERIFY(!chat_pane::startsNewDay(local(2026, 12, 15, 8, 0).toUTC(), local(2026, 12, 15, 9, 0)));
    }

    void searchKeys_data()
    {
        // Keys, modifiers and actions are all stored as plain int and converted back in the test.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("action");
        using chat_pane::SearchKey;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << int(SearchKey::Older);
        // Qt reports the keypad's Enter as a key of its own and adds KeypadModifier, so both key
        // codes must be handled and that modifier must not affect the choice. Only Shift turns the
        // search from older to newer.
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
        // On macOS Qt swaps the two, reporting Command as ControlModifier and the Control key as
        // MetaModifier; either one is accepted on its own.
        QVERIFY(chat_pane::isSearchShortcut(Qt::Key_F, Qt::MetaModifier));
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_F, Qt::NoModifier));
        // An additional Shift makes it a different shortcut, so testing only whether Control is
        // held would be too loose.
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier));
        QVERIFY(!chat_pane::isSearchShortcut(Qt::Key_G, Qt::ControlModifier));
    }

    void openableUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << u"http://127.0.0.1:5000/files/a.pdf"_s << true;
        // The scheme is matched in any letter case, and an escaped space does not matter.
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

    // Picture addresses come from the server: only the web is read, and the
    // application's own assets.
    void pictureSources_data()
    {
        using enum safe_url::PictureSource;
        QTest::addColumn<QString>("url");
        // Here the enum itself is the column type, unlike the int used for the search keys, so
        // QFETCH must name the same type.
        QTest::addColumn<safe_url::PictureSource>("source");
        QTest::newRow("http") << u"http://127.0.0.1:5000/uploads/a.png"_s << Web;
        QTest::newRow("https") << u"https://chat.vesk.vn/avatars/7.jpg?v=2"_s << Web;
        QTest::newRow("mixed-case https") << u"HtTpS://chat.vesk.vn/a.png"_s << Web;
        // The only accepted address that is not http or https: it points into the resources built
        // into the program.
        QTest::newRow("qrc asset") << u"qrc:/qt/qml/VeskChat/assets/logo.png"_s << Bundled;
        QTest::newRow("file") << u"file:///dev/zero"_s << Refused;
        QTest::newRow("mixed-case file") << u"FiLe:///dev/zero"_s << Refused;
        QTest::newRow("file with a host (a Windows share)") << u"file://fileserver/share/a.png"_s << Refused;
        QTest::newRow("UNC path") << u"\\\\fileserver\\share\\a.png"_s << Refused;
        // QUrl reads the drive letter as a scheme named "c", so this is refused as an unknown
        // scheme and not as a path.
        QTest::newRow("drive path") << u"C:/Users/an/a.png"_s << Refused;
        QTest::newRow("data") << u"data:image/png;base64,iVBORw0KGgo="_s << Refused;
        QTest::newRow("ftp") << u"ftp://files.vesk.vn/a.png"_s << Refused;
        QTest::newRow("relative") << u"uploads/a.png"_s << Refused;
        QTest::newRow("absolute path") << u"/dev/zero"_s << Refused;
        // This one has a host but no scheme, the reverse of the next row, which has the scheme but
        // no host. A web picture needs both.
        QTest::newRow("scheme-relative") << u"//fileserver/share/a.png"_s << Refused;
        QTest::newRow("http without a host") << u"http:///etc/passwd"_s << Refused;
        // No address is a case of its own, so a missing picture can be told from a refused one.
        QTest::newRow("empty") << QString() << None;
    }
    void pictureSources()
    {
        QFETCH(QString, url);
        QFETCH(safe_url::PictureSource, source);
        // The classification works on a parsed QUrl, while isOpenable() takes the raw string.
        QCOMPARE(safe_url::pictureSource(QUrl(url)), source);
    }
};

// These functions need no window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestChatPaneTexts)
#include "tst_chat_pane_texts.moc"
