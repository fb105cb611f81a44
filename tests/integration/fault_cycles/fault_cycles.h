#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

// Two signed-in clients against the reference server in this process, put
// through random faults (hub drops with and without a close message, hub
// silence past the time-out, failed and slow REST answers, a refused token
// refresh followed by a fresh sign-in) while they write to each other. After
// each cycle settles, each client's conversation list and open chat are
// compared with what the server holds.
struct FaultCycleReport
{
    quint64 seed = 0;
    int cycles = 0; // cycles run to the end
    int mismatches = 0; // cycles whose settled state differed from the server's
    int unsettled = 0; // cycles whose clients did not reconnect in time
    QStringList firstMismatches; // the first few, in detail
    std::map<QString, int> faults; // how many cycles of each fault
    long rssStartKb = 0;
    long rssWarmKb = 0; // after the warm-up cycles
    long rssEndKb = 0;
    qint64 elapsedMs = 0;
};

// `progress` receives a line now and then (may be empty).
FaultCycleReport runFaultCycles(
    int cycles, quint64 seed, const std::function<void(const QString &)> &progress = {});

// The resident set size of this process in KiB, from /proc/self/status (0 where unknown).
long residentKb();
