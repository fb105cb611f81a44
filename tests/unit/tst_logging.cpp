/*
 * Checks which log messages get through once logging is set up, and how one line is written. The
 * first test swaps in its own handler to collect output; the second formats a record directly.
 */
#include "logging.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {
QStringList captured;
void capture(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    captured << QString::fromUtf8(context.category) + u'|' + message;
}
} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void thresholdIsWarning()
    {
        logging::init();
        // Installed after init(), so this handler is the one in force, and restored before the
        // comparison so that a failure is reported the usual way.
        const auto previous = qInstallMessageHandler(capture);
        qCDebug(lcChat) << "debug";
        qCInfo(lcApi) << "info";
        qCWarning(lcSignalR) << "kept";
        qCWarning(lcOnlineUsers) << "kept too";
        qInstallMessageHandler(previous);
        QCOMPARE(captured, (QStringList {u"SignalR|kept"_s, u"OnlineUsers|kept too"_s}));
    }

    void recordCarriesTimeLoggerAndMessage()
    {
        QMessageLogContext context("f.cpp", 1, "fn", "Auth");
        const QString line = logging::formatRecord(QtWarningMsg, context, u"Sign-in failed: timeout"_s);
        // Anchored at both ends: UTC time with milliseconds, category, level, message.
        static const QRegularExpression shape(
            u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\[Auth\\] WARNING: Sign-in failed: timeout$"_s);
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
