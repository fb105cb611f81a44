// fault_cycles [--cycles N] [--seed S]: two signed-in clients put through N
// random fault cycles (1,000 by default); prints the seed, the mismatches
// with the server's state (the first few in detail) and the memory growth.
// Exits 1 when any cycle ended in a mismatch.

#include "fault_cycles.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("cycles"), QStringLiteral("Number of cycles."), QStringLiteral("n"),
        QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("s")});
    parser.process(app);
    const int cycles = parser.value(QStringLiteral("cycles")).toInt();
    bool given = false;
    quint64 seed = parser.value(QStringLiteral("seed")).toULongLong(&given);
    if (!given)
        seed = QRandomGenerator::system()->generate64();
    std::printf("seed %llu, %d cycles\n", static_cast<unsigned long long>(seed), cycles);
    std::fflush(stdout);

    const FaultCycleReport report = runFaultCycles(cycles, seed, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    std::printf("\ncycles run      %d (in %.1f s)\n", report.cycles, report.elapsedMs / 1000.0);
    for (const auto &[fault, count] : report.faults)
        std::printf("  %-30s %d\n", qPrintable(fault), count);
    std::printf("mismatches      %d\n", report.mismatches);
    std::printf("unsettled       %d\n", report.unsettled);
    std::printf("crashes         0 (the run ended)\n");
    std::printf("RSS             %ld KiB at start, %ld after warm-up, %ld at the end (growth after warm-up "
                "%+ld KiB)\n",
        report.rssStartKb, report.rssWarmKb, report.rssEndKb, report.rssEndKb - report.rssWarmKb);
    for (const QString &detail : report.firstMismatches)
        std::printf("mismatch: %s\n", qPrintable(detail));
    return report.mismatches == 0 && report.unsettled == 0 && report.cycles == cycles ? 0 : 1;
}
