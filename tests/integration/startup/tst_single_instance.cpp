/*
 * Starts a probe process as the first instance, launches the application binary against it, and
 * reads from the probe's stdout what the launch handed over. The two processes meet through
 * environment(), which gives both the same runtime directory and user name within one round. A
 * test waits for the probe's "ready" line first and kills the probe at its end. Output read by one
 * wait is gone for the next, so waits must follow the order in which the probe prints.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Two real processes: a first instance (the probe, running the real start-up
// guard) and later launches of the real application binary.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    // Raised by init() before each test function and data row, so the first one runs as "tester1".
    // The new name keeps a test away from the channel that an earlier round's killed probe may
    // have left in the shared m_runtime.
    int m_round = 0;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, m_runtime.path());
        env.insert(u"USERNAME"_s, u"tester%1"_s.arg(m_round));
        // Lets the real application start on a machine without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.remove(u"CHAT_SSO_TOKEN"_s);
        return env;
    }

    std::unique_ptr<QProcess> startFirst()
    {
        auto first = std::make_unique<QProcess>();
        first->setProcessEnvironment(environment());
        first->setProcessChannelMode(QProcess::SeparateChannels);
        first->start(QStringLiteral(PROBE_BINARY), {});
        if (!first->waitForStarted(5000))
            return nullptr;
        // A started process is not enough: the probe prints "ready" after it has become primary
        // and connected its signals. A launch made earlier could become the first instance itself.
        // On failure the unique_ptr destroys the QProcess, which kills the probe.
        if (!waitForLine(*first, "ready"))
            return nullptr;
        return first;
    }

    // Reads whole lines for about ten seconds at most. A wanted line ending in ':' matches as a
    // prefix, so "args:" accepts args:["--keep"], while "open:abc" must match entirely. On success
    // and on timeout alike, `all` is overwritten with the lines this call consumed; lines behind
    // the match stay for the next call.
    static bool waitForLine(QProcess &p, const QByteArray &line, QByteArray *all = nullptr)
    {
        QByteArray seen;
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            while (p.canReadLine()) {
                const QByteArray l = p.readLine().trimmed();
                seen += l + '\n';
                if (l == line || (line.endsWith(':') && l.startsWith(line))) {
                    if (all)
                        *all = seen;
                    return true;
                }
            }
            p.waitForReadyRead(100);
        }
        if (all)
            *all = seen;
        return false;
    }

    // Gives the exit code of a launch that ended by itself, -1 if it did not start or finish
    // within 15 seconds, and -2 if it crashed.
    int launchApp(const QStringList &arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(QStringLiteral(VESK_CHAT_BINARY), arguments);
        if (!second.waitForFinished(15000)) {
            second.kill();
            second.waitForFinished();
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
    }

private Q_SLOTS:
    void init() { ++m_round; }

    void secondLaunchHandsOverConversation()
    {
        auto first = startFirst();
        QVERIFY(first);
        QCOMPARE(launchApp({u"--open-conversation=abc"_s}), 0);
        QByteArray seen;
        QVERIFY2(waitForLine(*first, "open:abc", &seen), seen.constData());
        // Waited for second because the wait for "activate" would read past an "open:abc" printed
        // before it.
        QVERIFY2(waitForLine(*first, "activate", &seen), seen.constData());
        first->kill();
        first->waitForFinished();
    }

    void secondLaunchWithoutArgumentsOnlyActivates()
    {
        auto first = startFirst();
        QVERIFY(first);
        QCOMPARE(launchApp({}), 0);
        QByteArray seen;
        QVERIFY2(waitForLine(*first, "activate", &seen), seen.constData());
        // A handed-over conversation is reported before the activation, so its line would already
        // be in `seen` here.
        QVERIFY2(!seen.contains("open:"), seen.constData());
        first->kill();
        first->waitForFinished();
    }

    void forwardedArgumentsCarryNoSsoToken()
    {
        auto first = startFirst();
        QVERIFY(first);
        // The token comes in both spellings, joined by '=' and as a separate argument. In the
        // second, "y-secret" has to go together with its flag, leaving just "--keep".
        QCOMPARE(launchApp({u"--sso-token=x-secret"_s, u"--sso-token"_s, u"y-secret"_s, u"--keep"_s}), 0);
        QByteArray seen;
        QVERIFY2(waitForLine(*first, "args:", &seen), seen.constData());
        QVERIFY2(seen.contains("args:[\"--keep\"]"), seen.constData());
        QVERIFY(!seen.contains("secret"));
        first->kill();
        first->waitForFinished();
    }

    void argumentsArriveExactlyAsGiven_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unicode and spaces") << QStringList {u"--open-conversation=Cuộc họp 😀 tuần"_s};
        QTest::newRow("quotes, backslashes, an empty one")
            << QStringList {u"say \"hi\""_s, u"C:\\dir\\"_s, QString(), u"--keep"_s};
    }
    void argumentsArriveExactlyAsGiven()
    {
        QFETCH(QStringList, arguments);
        auto first = startFirst();
        QVERIFY(first);
        QCOMPARE(launchApp(arguments), 0);
        QByteArray seen;
        QVERIFY2(waitForLine(*first, "args:", &seen), seen.constData());
        // Built with the same JSON calls as the probe's own line, so quotes and backslashes are
        // escaped alike on both sides.
        const QByteArray expected =
            "args:" + QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
        QVERIFY2(seen.contains(expected), seen.constData());
        first->kill();
        first->waitForFinished();
    }

    void staleChannelOfKilledInstanceDoesNotBlock()
    {
        auto first = startFirst();
        QVERIFY(first);
        first->kill(); // SIGKILL: no clean-up of lock or socket
        first->waitForFinished();
        // Still the same round, hence the same user name and directory: this probe meets what the
        // killed one left behind.
        auto next = startFirst();
        QVERIFY2(next, "a new first instance must start after a killed one");
        QCOMPARE(launchApp({u"--open-conversation=after-crash"_s}), 0);
        QVERIFY(waitForLine(*next, "open:after-crash"));
        next->kill();
        next->waitForFinished();
    }

    void channelIsPrivateToTheUser()
    {
        auto first = startFirst();
        QVERIFY(first);
        const QString socket = m_runtime.filePath(u"VESK_Chat_tester%1.sock"_s.arg(m_round));
        QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));
        const QFile::Permissions p = QFileInfo(socket).permissions();
        // On Linux, connecting to a socket file needs write permission on it, so these bits decide
        // who can reach the instance.
        QVERIFY(!(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)));
        first->kill();
        first->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
