/*
 * Drives AppSession through the life of its tokens against in-memory stores, then compares the
 * session's fields with what the stores hold. Slots ending in _data supply rows to the slot of the
 * same name, which fetches them by column name. Fixture builds new stores for each test that uses
 * it, so nothing stored passes from one test to another. Store operations are coroutines, and
 * QCoro::waitFor runs the event loop until the awaited one finishes, so checks placed after it see
 * the final state.
 */
#include "fakes/memory_stores.h"
#include "session.h"

#include <QCoroTask>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Uses the URL alphabet and drops the trailing '=', which is how JWT segments are written, so the
// reader under test has to cope with missing padding.
QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A token with the given payload text; header and signature are not read.
QString tokenWithPayload(const QByteArray &payloadJson)
{
    return u"eyJhbGciOiJIUzI1NiJ9."_s + b64url(payloadJson) + u".c2ln"_s;
}

// The name is pasted into the JSON unescaped, so it must not contain quotes, backslashes or "%2".
// The default expiry lies decades after kNow.
QString tokenFor(const QString &username, qint64 exp = 4102444800)
{
    return tokenWithPayload(u"{\"username\":\"%1\",\"exp\":%2}"_s.arg(username).arg(exp).toUtf8());
}

// Given in UTC so that the seconds derived from it are the same whatever the machine's time zone.
const QDateTime kNow = QDateTime(QDate(2026, 12, 15), QTime(8, 0), Qt::UTC);

// The stores are declared before the session because members are initialised in declaration order
// and the session's initialiser reads both. Sharing the pointers lets a test inspect or alter what
// the session stores.
struct Fixture
{
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    AppSession session {secure, prefs};
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void expiry_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("expired");
        const qint64 now = kNow.toSecsSinceEpoch();
        // These three rows fix the margin: a token counts as expired once less than 60 seconds
        // remain. Exactly 60 is still valid and 59 is not.
        QTest::newRow("61 s ahead") << tokenWithPayload(u"{\"exp\":%1}"_s.arg(now + 61).toUtf8()) << false;
        QTest::newRow("60 s ahead") << tokenWithPayload(u"{\"exp\":%1}"_s.arg(now + 60).toUtf8()) << false;
        QTest::newRow("59 s ahead") << tokenWithPayload(u"{\"exp\":%1}"_s.arg(now + 59).toUtf8()) << true;
        QTest::newRow("past") << tokenWithPayload(u"{\"exp\":%1}"_s.arg(now - 3600).toUtf8()) << true;
        // 2^64-1 does not fit in a qint64. It must count as far in the future, not wrap to -1 and
        // look expired.
        QTest::newRow("huge integer") << tokenWithPayload("{\"exp\":18446744073709551615}") << false;
        // An hour ahead in value, yet expired: a number written with a fraction or an exponent is
        // not accepted as an expiry time.
        QTest::newRow("fractional exp")
            << tokenWithPayload(u"{\"exp\":%1.0}"_s.arg(now + 3600).toUtf8()) << true;
        QTest::newRow("exponent exp") << tokenWithPayload("{\"exp\":5e9}") << true;
        QTest::newRow("text exp") << tokenWithPayload(u"{\"exp\":\"%1\"}"_s.arg(now + 3600).toUtf8()) << true;
        QTest::newRow("no exp") << tokenWithPayload("{\"username\":\"an\"}") << true;
        QTest::newRow("array payload") << tokenWithPayload("[1,2]") << true;
        QTest::newRow("not json") << tokenWithPayload("exp=5") << true;
        // The byte 0xff cannot occur in UTF-8. The expiry itself is far ahead, so the row shows
        // that one bad byte elsewhere rejects the whole payload.
        QTest::newRow("invalid utf-8") << tokenWithPayload("{\"exp\":4102444800,\"n\":\"\xff\"}") << true;
        // Here and in the next row the expiry is far ahead, so the wrong number of parts is what
        // makes the token expired.
        QTest::newRow("two parts") << u"a."_s + b64url("{\"exp\":4102444800}") << true;
        QTest::newRow("four parts") << tokenWithPayload("{\"exp\":4102444800}") + u".x"_s << true;
        QTest::newRow("bad base64url") << u"a.@@@.c"_s << true;
        // The byte 0xff follows 24 others and so starts a new group of three. Its top six bits are
        // 63, which the standard alphabet writes as '/' and base64url as '_'.
        QTest::newRow("standard base64 alphabet") << u"a."_s +
                QString::fromLatin1(QByteArray("{\"exp\":4102444800,\"k\":\"\xfb\xff\"}").toBase64()) +
                u".c"_s << true;
        QTest::newRow("empty") << QString() << true;
    }
    void expiry()
    {
        QFETCH(QString, token);
        QFETCH(bool, expired);
        AppSession session;
        // Replacing the clock makes the one-second boundary rows repeatable. No stores are passed
        // because the expiry check needs just the token and the time.
        session.now = [] { return kNow; };
        session.accessToken = token;
        QCOMPARE(session.isAccessTokenExpired(), expired);
    }

    // The payloads are 7, 8 and 9 bytes long, which leave 2, 1 and 0 padding characters to be
    // restored before decoding.
    void payloadPaddingAndUnicode()
    {
        // Payload lengths that need 0, 1 and 2 padding characters.
        for (const QByteArray &json :
            {QByteArray("{\"a\":1}"), QByteArray("{\"ab\":1}"), QByteArray("{\"abc\":1}")}) {
            const auto payload = jwt::tokenPayload(tokenWithPayload(json));
            QVERIFY2(payload.has_value(), json.constData());
        }
        // Vietnamese letters take several bytes in UTF-8, so the name survives only if the decoded
        // bytes are read as UTF-8.
        QCOMPARE(jwt::username(tokenFor(u"Nguyễn Văn An"_s)), std::optional<QString>(u"Nguyễn Văn An"_s));
    }

    void saveWritesTokensOnlyWhenChanged()
    {
        Fixture f;
        f.session.accessToken = u"a1"_s;
        f.session.refreshToken = u"r1"_s;
        f.session.userId = u"u1"_s;
        f.session.displayName = u"An"_s;
        QCoro::waitFor(f.session.save());
        // The second save finds both tokens equal to the persisted ones, so the log below still
        // holds just the first pair of writes.
        QCoro::waitFor(f.session.save());
        QCOMPARE(f.secure->log, (QStringList {u"write:accessToken=a1"_s, u"write:refreshToken=r1"_s}));
        QCOMPARE(f.prefs->data.value(u"userId"_s), u"u1"_s);
        QCOMPARE(f.prefs->data.value(u"displayName"_s), u"An"_s);
        // The avatar was never set, but its key is written all the same.
        QVERIFY(f.prefs->data.contains(u"avatarUrl"_s));
        QVERIFY(!f.prefs->data.contains(u"accessToken"_s)); // tokens never in preferences

        f.session.refreshToken = u"r2"_s;
        QCoro::waitFor(f.session.save());
        // Only the refresh token changed, yet the count goes from 2 to 4: the two tokens are
        // written as a pair.
        QCOMPARE(f.secure->writes, 4);
        QCOMPARE(f.session.persistedRefreshToken, u"r2"_s);
    }

    void clearRemovesOwnSession()
    {
        Fixture f;
        f.session.accessToken = u"a1"_s;
        f.session.refreshToken = u"r1"_s;
        f.session.userId = u"u1"_s;
        QCoro::waitFor(f.session.save());
        // A QCoro task starts running when it is called, so the session's fields are already empty
        // before anything waits for it. The task can be moved but not copied, hence the std::move
        // below.
        auto task = f.session.clear();
        // Signed out for every reader before the store has answered.
        QVERIFY(f.session.accessToken.isEmpty() && f.session.persistedRefreshToken.isEmpty());
        QCoro::waitFor(std::move(task));
        QVERIFY(f.secure->data.isEmpty());
        QVERIFY(f.prefs->data.isEmpty());
    }

    void clearKeepsNewerSessionOfAnotherCopy()
    {
        Fixture f;
        f.session.accessToken = u"a1"_s;
        f.session.refreshToken = u"r1"_s;
        f.session.userId = u"u1"_s;
        QCoro::waitFor(f.session.save());
        // Written straight into the store, so the session still believes "r1" is persisted. That
        // mismatch is how clear() can tell that the stored session is no longer its own.
        f.secure->data.insert(u"refreshToken"_s, u"r-other"_s); // the other copy refreshed
        QCoro::waitFor(f.session.clear());
        QVERIFY(f.session.accessToken.isEmpty() && f.session.userId.isEmpty());
        QCOMPARE(f.secure->data.value(u"refreshToken"_s), u"r-other"_s);
        // The stored access token is still the session's own value, but it stays: once the refresh
        // token differs, neither store is touched.
        QCOMPARE(f.secure->data.value(u"accessToken"_s), u"a1"_s);
        QCOMPARE(f.prefs->data.value(u"userId"_s), u"u1"_s);
    }

    void restore_data()
    {
        QTest::addColumn<QVariantMap>("secure");
        QTest::addColumn<QVariantMap>("prefs");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QVariantMap>("secureAfter");
        QTest::addColumn<QVariantMap>("prefsAfter");
        const QVariantMap none;
        const QVariantMap tokens {{u"accessToken"_s, u"a"_s}, {u"refreshToken"_s, u"r"_s}};
        const QVariantMap identity {{u"userId"_s, u"u1"_s}, {u"displayName"_s, u"An"_s}};
        QTest::newRow("complete session") << tokens << identity << true << tokens << identity;
        // Tokens without a user cannot form a session, so both stores are emptied, including the
        // leftover display name.
        QTest::newRow("tokens without userId: cleared")
            << tokens << QVariantMap {{u"displayName"_s, u"An"_s}} << false << none << none;
        QTest::newRow("userId without tokens: untouched") << none << identity << false << none << identity;
        // Legacy tokens are those found in the preferences. They must end up in the secure store
        // and disappear from the preferences, while the user id stays.
        QTest::newRow("legacy tokens move to the secure store")
            << none
            << QVariantMap {{u"accessToken"_s, u"la"_s}, {u"refreshToken"_s, u"lr"_s}, {u"userId"_s, u"u1"_s}}
            << true << QVariantMap {{u"accessToken"_s, u"la"_s}, {u"refreshToken"_s, u"lr"_s}}
            << QVariantMap {{u"userId"_s, u"u1"_s}};
        // The legacy copies are removed even when they are not used.
        QTest::newRow("secure session wins over legacy")
            << tokens
            << QVariantMap {{u"accessToken"_s, u"la"_s}, {u"refreshToken"_s, u"lr"_s}, {u"userId"_s, u"u1"_s}}
            << true << tokens << QVariantMap {{u"userId"_s, u"u1"_s}};
        QTest::newRow("legacy refresh token alone is only removed")
            << none << QVariantMap {{u"refreshToken"_s, u"lr"_s}, {u"userId"_s, u"u1"_s}} << false << none
            << QVariantMap {{u"userId"_s, u"u1"_s}};
        // An access token is enough to restore. The missing refresh token is then stored as an
        // empty text, not left out.
        QTest::newRow("legacy access token without refresh token")
            << none << QVariantMap {{u"accessToken"_s, u"la"_s}, {u"userId"_s, u"u1"_s}} << true
            << QVariantMap {{u"accessToken"_s, u"la"_s}, {u"refreshToken"_s, u""_s}}
            << QVariantMap {{u"userId"_s, u"u1"_s}};
    }
    void restore()
    {
        QFETCH(QVariantMap, secure);
        QFETCH(QVariantMap, prefs);
        QFETCH(bool, result);
        QFETCH(QVariantMap, secureAfter);
        QFETCH(QVariantMap, prefsAfter);
        Fixture f;
        // Filling the maps directly sets up the stored state without going through the session.
        for (auto it = secure.cbegin(); it != secure.cend(); ++it)
            f.secure->data.insert(it.key(), it.value().toString());
        for (auto it = prefs.cbegin(); it != prefs.cend(); ++it)
            f.prefs->data.insert(it.key(), it.value().toString());

        QCOMPARE(QCoro::waitFor(f.session.restore()), result);

        QVariantMap secureNow, prefsNow;
        for (auto it = f.secure->data.cbegin(); it != f.secure->data.cend(); ++it)
            secureNow.insert(it.key(), it.value());
        for (auto it = f.prefs->data.cbegin(); it != f.prefs->data.cend(); ++it)
            prefsNow.insert(it.key(), it.value());
        QCOMPARE(secureNow, secureAfter);
        QCOMPARE(prefsNow, prefsAfter);
        if (result) {
            QCOMPARE(f.session.accessToken, secureAfter.value(u"accessToken"_s).toString());
            QCOMPARE(f.session.persistedRefreshToken, secureAfter.value(u"refreshToken"_s).toString());
            QCOMPARE(f.session.userId, u"u1"_s);
            QCOMPARE(f.session.avatarUrl, QString()); // absent counts as empty
        } else if (secureAfter.isEmpty()) {
            QVERIFY(f.session.accessToken.isEmpty());
        }
    }

    void reloadTokensSavedByOtherTab_data()
    {
        QTest::addColumn<QString>("storedAccess");
        QTest::addColumn<QString>("storedRefresh");
        QTest::addColumn<bool>("adopted");
        // The expiry is 100 seconds later than in the session's own token, so the two token texts
        // differ while the user name is the same.
        QTest::newRow("same user, newer tokens") << tokenFor(u"an"_s, 4102444900) << u"r2"_s << true;
        QTest::newRow("another user") << tokenFor(u"binh"_s) << u"r2"_s << false;
        // The access token differs here, but an unchanged refresh token means there is nothing
        // newer to adopt.
        QTest::newRow("same refresh token") << tokenFor(u"an"_s, 4102444900) << u"r1"_s << false;
        QTest::newRow("nothing stored") << QString() << QString() << false;
        // No user name can be read from "junk", so it cannot be shown to belong to the same user.
        QTest::newRow("stored token without claims") << u"junk"_s << u"r2"_s << false;
    }
    void reloadTokensSavedByOtherTab()
    {
        QFETCH(QString, storedAccess);
        QFETCH(QString, storedRefresh);
        QFETCH(bool, adopted);
        Fixture f;
        const QString mine = tokenFor(u"an"_s);
        // Setting the current and persisted values together imitates a session that has just been
        // saved.
        f.session.accessToken = f.session.persistedAccessToken = mine;
        f.session.refreshToken = f.session.persistedRefreshToken = u"r1"_s;
        // For the "nothing stored" row the keys stay absent instead of holding empty texts.
        if (!storedRefresh.isEmpty()) {
            f.secure->data.insert(u"accessToken"_s, storedAccess);
            f.secure->data.insert(u"refreshToken"_s, storedRefresh);
        }
        QCOMPARE(QCoro::waitFor(f.session.reloadTokensSavedByOtherTab()), adopted);
        QCOMPARE(f.session.accessToken, adopted ? storedAccess : mine);
        // The persisted copy has to follow as well, or the next save would take the adopted tokens
        // for a change and write them back.
        QCOMPARE(f.session.persistedAccessToken, adopted ? storedAccess : mine);
        QCOMPARE(f.session.refreshToken, adopted ? storedRefresh : u"r1"_s);
        QCOMPARE(f.secure->writes, 0); // adopting writes nothing
    }

    // Compares addresses, so two equal but separate sessions would fail.
    void currentIsOneInstance() { QCOMPARE(&AppSession::current(), &AppSession::current()); }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
