#include "fault_cycles.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

// Fifty random fault cycles against the reference server: after each, both
// clients' lists and open chats match the server. The seed is printed, and
// VESK_FAULT_SEED replays one.
class TestFaultCycles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientsMatchTheServerAfterEveryCycle()
    {
        bool given = false;
        quint64 seed = qEnvironmentVariable("VESK_FAULT_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::system()->generate64();
        qInfo("seed %llu", static_cast<unsigned long long>(seed));
        const FaultCycleReport report =
            runFaultCycles(50, seed, [](const QString &line) { qInfo("%s", qPrintable(line)); });
        qInfo(
            "%d cycles in %lld ms, %d mismatches, %d unsettled; RSS %ld KiB at start, %ld after warm-up, %ld "
            "at the end",
            report.cycles, report.elapsedMs, report.mismatches, report.unsettled, report.rssStartKb,
            report.rssWarmKb, report.rssEndKb);
        for (const QString &detail : report.firstMismatches)
            qWarning("%s", qPrintable(detail));
        QCOMPARE(report.cycles, 50);
        QCOMPARE(report.unsettled, 0);
        QCOMPARE(report.mismatches, 0);
    }
};

QTEST_MAIN(TestFaultCycles)
#include "tst_fault_cycles.moc"
