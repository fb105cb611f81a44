/*
 * Saves a session through the system keyring, restores it with newly built objects and then clears
 * it. Tokens must go to the keyring and stay out of the preferences file, so the test looks at
 * both places directly as well as through AppSession.
 */
#include "platform/keychain_secure_store.h"
#include "platform/settings_preferences.h"
#include "session.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// The real secure store against a real Secret Service (a private keyring
// started by tests/support/with-keyring).
class TestKeychainStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void saveRestoreClearThroughTheKeyring()
    {
        QTemporaryDir dir;
        // The process id keeps this run's entries apart from those of another run on the same
        // keyring.
        const QString service = u"VESK Chat test %1"_s.arg(QCoreApplication::applicationPid());
        auto prefsPath = dir.filePath(u"prefs.ini"_s);

        auto store = std::make_shared<KeychainSecureStore>(service);
        QCOMPARE(QCoro::waitFor(store->read(u"missing"_s)), std::optional<QString>());

        {
            // The block destroys the session before the file is read, and nothing held in its
            // memory can help the restore.
            AppSession session(store, std::make_shared<SettingsPreferences>(prefsPath));
            // The letter outside ASCII shows that text survives the keyring's encoding.
            session.accessToken = u"access-Đ"_s;
            session.refreshToken = u"refresh-1"_s;
            session.userId = u"u1"_s;
            session.displayName = u"Nguyễn An"_s;
            QCoro::waitFor(session.save());
        }
        // Nothing secret in the preferences file.
        QFile prefsFile(prefsPath);
        QVERIFY(prefsFile.open(QIODevice::ReadOnly));
        QVERIFY(!prefsFile.readAll().contains("refresh-1"));

        // A fresh store object and session, as at the next start.
        AppSession restored(
            std::make_shared<KeychainSecureStore>(service), std::make_shared<SettingsPreferences>(prefsPath));
        QVERIFY(QCoro::waitFor(restored.restore()));
        QCOMPARE(restored.accessToken, u"access-Đ"_s);
        QCOMPARE(restored.refreshToken, u"refresh-1"_s);
        QCOMPARE(restored.displayName, u"Nguyễn An"_s);

        QCoro::waitFor(restored.clear());
        // Read through the first store object, so the entries must be gone from the keyring
        // itself.
        QCOMPARE(QCoro::waitFor(store->read(u"accessToken"_s)), std::optional<QString>());
        QCOMPARE(QCoro::waitFor(store->read(u"refreshToken"_s)), std::optional<QString>());
        AppSession afterClear(store, std::make_shared<SettingsPreferences>(prefsPath));
        QVERIFY(!QCoro::waitFor(afterClear.restore()));
        QVERIFY(afterClear.userId.isEmpty());
    }

    // Has no check of its own: an exception from remove() would come out of waitFor and fail the
    // test.
    void deletingAMissingKeyIsNoError()
    {
        KeychainSecureStore store(u"VESK Chat test empty"_s);
        QCoro::waitFor(store.remove(u"never-written"_s));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_keychain_store.moc"
