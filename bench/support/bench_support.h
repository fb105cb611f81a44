#pragma once

// Small pieces the benchmarks share: clocks, percentiles, the event loop
// turned as the application's own loop turns it, the item tree searched by
// object name, and the process's memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Linear interpolation between the two nearest ranks; 0 for no values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = p * double(values.size() - 1);
    const size_t below = size_t(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// One turn of the event loop as the application's own loop takes it.
// processEvents alone leaves deleteLater undone, so objects a screen let go
// of (a closed chat's pane, and the chat with it) would live on.
inline void spin(int maxMs = 5)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        spin();
    }
    return true;
}

// Lets the application finish what it does in the background for a while.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        spin();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when unknown.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// "load average: 1.02 0.98 0.91 (2 CPUs)", for the figures' context.
inline void printLoadAverage(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = loadavg.readLine().split(' ');
        std::printf("load average %s: %s %s %s (%d CPUs)\n", when, fields.value(0).constData(),
            fields.value(1).constData(), fields.value(2).constData(), QThread::idealThreadCount());
    }
}

inline bool shown(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    }
    return true;
}

inline void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out.append(root);
    for (QQuickItem *child : root->childItems())
        collect(child, name, out);
}

} // namespace bench
