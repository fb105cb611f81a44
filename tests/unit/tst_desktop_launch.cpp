#include "desktop_launch.h"
#include "platform/single_instance.h"

#include <QCoroTask>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

using OptText = std::optional<QString>;
// Lets the optional serve as a test column. Unset and set but empty are different results: the
// first means the argument is absent, the second that it was given without a value.
Q_DECLARE_METATYPE(OptText)

class TestDesktopLaunch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ssoToken_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("none") << QStringList {} << OptText {};
        QTest::newRow("prefix") << QStringList {u"--sso-token=abc"_s} << OptText {u"abc"_s};
        QTest::newRow("flag then value") << QStringList {u"--sso-token"_s, u"abc"_s} << OptText {u"abc"_s};
        // Arguments are scanned from left to right and both spellings rank equally. The next row
        // turns the order round and gets "def".
        QTest::newRow("first hit wins")
            << QStringList {u"--sso-token"_s, u"abc"_s, u"--sso-token=def"_s} << OptText {u"abc"_s};
        QTest::newRow("prefix before flag")
            << QStringList {u"--sso-token=def"_s, u"--sso-token"_s, u"abc"_s} << OptText {u"def"_s};
        // A flag with nothing after it has no value to take, so the result is unset and not empty.
        QTest::newRow("sole last flag") << QStringList {u"--sso-token"_s} << OptText {};
        QTest::newRow("last flag after others") << QStringList {u"x"_s, u"--sso-token"_s} << OptText {};
        QTest::newRow("empty after equals") << QStringList {u"--sso-token="_s} << OptText {u""_s};
        QTest::newRow("flag takes whatever follows")
            << QStringList {u"--sso-token"_s, u"--open-conversation=1"_s}
            << OptText {u"--open-conversation=1"_s};
        // Reading the token is case-sensitive, while the conversation prefix further down is not.
        QTest::newRow("capitals not recognised") << QStringList {u"--SSO-TOKEN=abc"_s} << OptText {};
        QTest::newRow("capital flag not recognised")
            << QStringList {u"--Sso-Token"_s, u"abc"_s} << OptText {};
        QTest::newRow("value keeps equals signs")
            << QStringList {u"--sso-token=a=b=="_s} << OptText {u"a=b=="_s};
    }
    void ssoToken()
    {
        QFETCH(QStringList, arguments);
        QFETCH(OptText, expected);
        QCOMPARE(DesktopLaunch::readSsoToken(arguments), expected);
    }

    void conversationId_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("none") << QStringList {u"--sso-token=x"_s} << OptText {};
        QTest::newRow("plain") << QStringList {u"--open-conversation=abc"_s} << OptText {u"abc"_s};
        // Only the prefix is compared without regard to case; the id is cut from the original
        // text, so "AbC" is not lowered.
        QTest::newRow("mixed-case prefix, id keeps case")
            << QStringList {u"--Open-CONVERSATION=AbC"_s} << OptText {u"AbC"_s};
        QTest::newRow("empty id kept") << QStringList {u"--open-conversation="_s} << OptText {u""_s};
        QTest::newRow("first wins") << QStringList {u"--open-conversation=1"_s, u"--open-conversation=2"_s}
                                    << OptText {u"1"_s};
        QTest::newRow("no equals sign is no hit")
            << QStringList {u"--open-conversation"_s, u"abc"_s} << OptText {};
    }
    void conversationId()
    {
        QFETCH(QStringList, arguments);
        QFETCH(OptText, expected);
        QCOMPARE(DesktopLaunch::readConversationId(arguments), expected);
    }

    void forwardedArgumentsCarryNoToken_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("prefix") << QStringList {u"--sso-token=x"_s, u"--open-conversation=a"_s}
                                << QStringList {u"--open-conversation=a"_s};
        // The value after a bare flag is the token itself, so both are dropped and only "y"
        // remains.
        QTest::newRow("flag and value")
            << QStringList {u"--sso-token"_s, u"x"_s, u"y"_s} << QStringList {u"y"_s};
        // Stricter than reading: this spelling is not accepted as a token, but it is still kept
        // out of the forwarded arguments.
        QTest::newRow("any case") << QStringList {u"--SSO-TOKEN=x"_s} << QStringList {};
        QTest::newRow("trailing flag") << QStringList {u"a"_s, u"--sso-token"_s} << QStringList {u"a"_s};
    }
    void forwardedArgumentsCarryNoToken()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(DesktopLaunch::forwardableArguments(arguments), expected);
    }

    void singleInstanceKey()
    {
        // The variable belongs to the whole process, so its value is kept for putting back after
        // the checks.
        const QByteArray saved = qgetenv("USERNAME");
        qunsetenv("USERNAME");
        QCOMPARE(DesktopLaunch::singleInstanceKey(), u"VESK_Chat_"_s);
        qputenv("USERNAME", "nguyen.an");
        QCOMPARE(DesktopLaunch::singleInstanceKey(), u"VESK_Chat_nguyen.an"_s);
        // A null array means that the variable did not exist, which differs from existing but
        // empty, so it is removed again and not set to "".
        if (saved.isNull())
            qunsetenv("USERNAME");
        else
            qputenv("USERNAME", saved);
    }

    // A user name must never steer the channel outside its directory.
    void channelNameIsSafe_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"VESK_Chat_an.nguyen"_s << u"VESK_Chat_an.nguyen"_s;
        // Slashes are escaped and dots are kept, so ".." stays visible but no longer forms a path
        // step.
        QTest::newRow("slashes") << u"VESK_Chat_../../etc"_s << u"VESK_Chat_..%2F..%2Fetc"_s;
        QTest::newRow("backslash and space") << u"a\\b c"_s << u"a%5Cb%20c"_s;
        // Escaping works on UTF-8 bytes: Đ takes two (C4 90) and ứ takes three (E1 BB A9).
        QTest::newRow("non-ascii") << u"VESK_Chat_Đức"_s << u"VESK_Chat_%C4%90%E1%BB%A9c"_s;
        // A name made only of dots would still mean a directory, so here the dots are escaped as
        // well.
        QTest::newRow("dots only") << u".."_s << u"%2E%2E"_s;
    }
    void channelNameIsSafe()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(SingleInstance::safeName(key), expected);
    }

    // The launcher's token is read once and taken out of the environment, so
    // no program this process starts (the URL opener, a file's default
    // application) receives it.
    void environmentTokenDoesNotReachLaunchedPrograms_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<OptText>("expected");
        QTest::newRow("taken from the environment") << QStringList {} << OptText {u"env-secret"_s};
        QTest::newRow("argument wins, the variable still goes")
            << QStringList {u"--sso-token=arg-secret"_s} << OptText {u"arg-secret"_s};
    }
    void environmentTokenDoesNotReachLaunchedPrograms()
    {
        QFETCH(QStringList, arguments);
        QFETCH(OptText, expected);
        // A single-instance channel of this test's own.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        static int round = 0;
        qputenv("USERNAME", "launch-test-" + QByteArray::number(++round));
        qputenv("CHAT_SSO_TOKEN", "env-secret");

        DesktopLaunch launch;
        QCOMPARE(QCoro::waitFor(launch.init(arguments, nullptr)), SingleInstance::Role::Primary);
        QCOMPARE(launch.pendingSsoToken, expected);
        QVERIFY(!qEnvironmentVariableIsSet("CHAT_SSO_TOKEN"));

        QProcess child;
        child.start(u"/usr/bin/env"_s, {});
        QVERIFY(child.waitForFinished(10000));
        const QByteArray environment = child.readAllStandardOutput();
        QVERIFY(environment.contains("USERNAME=launch-test-"));
        QVERIFY2(!environment.contains("secret"), environment.constData());
    }

    void requestOpenConversationStoresAndNotifies()
    {
        DesktopLaunch launch;
        QSignalSpy spy(&launch, &DesktopLaunch::openConversationRequested);
        launch.requestOpenConversation(u"c1"_s);
        launch.requestOpenConversation(u"c2"_s);
        QCOMPARE(spy.count(), 2);
        // Each request sends its own signal, but only the latest id stays pending: c2 replaces c1.
        QCOMPARE(launch.pendingConversationId, OptText {u"c2"_s});
    }
};

QTEST_GUILESS_MAIN(TestDesktopLaunch)
#include "tst_desktop_launch.moc"
