// What the real vesk-chat costs while nobody touches it, on the scene graph chosen with --renderer
// (software, offscreen; or opengl, on the X display, e.g. Xvfb with Mesa's llvmpipe):
//   login: nothing stored, so the app comes up on the login screen, its user name field focused
//          with the text cursor in it;
//   home:  a session stored in the keyring, against the reference server in its own process.
// Each run starts the app, waits for the screen to be fully drawn with its pictures in (the
// start-up probe says so and keeps the app up), then reads the CPU time of all its threads
// (/proc/<pid>/task/*/schedstat, in nanoseconds) over two windows of 10 s in a row: the first 10 s
// after the screen is drawn, and the 10 s after those; and the frames drawn in each. The baseline
// is the same reading of a process that only sleeps: what reading costs and the floor of the
// measure. --runs N starts (default 5: each takes over 20 s, and what is measured is a sum over
// a window, not a time per event; min and max are shown with the median).
//
// Runs inside a private D-Bus session with its own keyring and throw-away HOME
// (tests/support/with-keyring), re-executing itself there.
//
// Usage: idle_bench [--renderer software|opengl] [--runs N] [--screen login|home]
#include "bench_support.h"
#include "devserver_process.h"
#include "keyring_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kWindowMs = 10'000;
// "0 ms": under a millisecond of CPU in a window, where a sleeping process reads 0.00 ms.
constexpr double kGoalMs = 1;

// The CPU time of each live thread of `pid`, in ns, by thread id.
QHash<QString, double> threadTimes(qint64 pid)
{
    QHash<QString, double> out;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/schedstat"_s));
        if (stat.open(QIODevice::ReadOnly))
            out.insert(task, stat.readAll().split(' ').constFirst().toDouble());
    }
    return out;
}

// The process's own count (user and system time, every thread that ever ran, in clock ticks).
double processTicksMs(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Window
{
    double cpuMs = 0; // threads alive at the end: what they used in the window, in ns precision
    double ticksMs = 0; // the kernel's coarse count for the whole process, dead threads included
    int threadsGone = 0; // threads that ended in the window (their last part is not in cpuMs)
    int frames = 0;
};

struct Run
{
    Window first; // the first 10 s after the screen is drawn
    Window second; // the 10 s after those
};

// Reads the app's stderr until `what` has been reported; counts the idle frames on the way.
bool readUntil(QProcess &app, const QByteArray &what, int timeoutMs, int *frames = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (app.canReadLine()) {
            const QByteArray line = app.readLine();
            if (frames && line.startsWith("vesk-startup idle-frame"))
                ++*frames;
            if (line.startsWith("vesk-startup unexpected-route")) {
                std::fprintf(stderr, "vesk-chat went to the wrong screen: %s", line.constData());
                return false;
            }
            if (!what.isEmpty() && line.startsWith(QByteArray("vesk-startup " + what)))
                return true;
        }
        if (app.state() != QProcess::Running)
            return false;
        app.waitForReadyRead(std::max<qint64>(1, std::min<qint64>(200, timeoutMs - timer.elapsed())));
    }
    return what.isEmpty();
}

// One window of `ms` over `pid`: its CPU time and the frames `app` reports meanwhile.
Window measure(qint64 pid, QProcess *app, int ms)
{
    Window w;
    const QHash<QString, double> before = threadTimes(pid);
    const double ticksBefore = processTicksMs(pid);
    if (app)
        readUntil(*app, {}, ms, &w.frames);
    else
        QThread::msleep(ms);
    const QHash<QString, double> after = threadTimes(pid);
    w.ticksMs = processTicksMs(pid) - ticksBefore;
    double ns = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        ns += it.value() - before.value(it.key(), 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        w.threadsGone += after.contains(it.key()) ? 0 : 1;
    w.cpuMs = ns / 1e6;
    return w;
}

std::optional<Run> runApp(const QString &route, const QStringList &arguments, const QString &serverUrl)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VESK_CHAT_SERVER_URL"_s, serverUrl);
    env.insert(u"VESK_CHAT_STARTUP_PROBE"_s, route);
    env.insert(u"VESK_CHAT_STARTUP_PROBE_STAY"_s, u"1"_s);
    env.remove(u"CHAT_SSO_TOKEN"_s);
    env.remove(u"VESK_CHAT_SCREENSHOT"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.setReadChannel(QProcess::StandardError);
    app.start(QStringLiteral(VESK_CHAT_BINARY), arguments);
    const auto stop = qScopeGuard([&] {
        app.kill();
        app.waitForFinished();
    });
    if (!app.waitForStarted() || !readUntil(app, "settled", 60'000)) {
        std::fprintf(stderr, "vesk-chat did not settle on %s:\n%s\n", qPrintable(route),
            app.readAllStandardError().constData());
        return std::nullopt;
    }
    Run run;
    run.first = measure(app.processId(), &app, kWindowMs);
    run.second = measure(app.processId(), &app, kWindowMs);
    return run;
}

// The floor: a process that only sleeps, read the same way.
Window baseline()
{
    QProcess sleeper;
    sleeper.start(u"sleep"_s, {u"30"_s});
    sleeper.waitForStarted();
    QThread::msleep(200); // past its own start
    const Window w = measure(sleeper.processId(), nullptr, kWindowMs);
    sleeper.kill();
    sleeper.waitForFinished();
    return w;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printWindow(const char *label, const std::vector<Run> &runs, Window Run::*window)
{
    std::vector<double> cpu;
    std::vector<double> ticks;
    std::vector<double> frames;
    int gone = 0;
    for (const Run &r : runs) {
        cpu.push_back((r.*window).cpuMs);
        ticks.push_back((r.*window).ticksMs);
        frames.push_back((r.*window).frames);
        gone += (r.*window).threadsGone;
    }
    const double m = median(cpu);
    std::printf("  %-24s CPU median %7.2f ms  min %7.2f  max %7.2f  (kernel ticks median %4.0f ms)  frames "
                "median %3.0f max %3.0f; %s the goal of < %.0f ms%s\n",
        label, m, *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()),
        median(ticks), median(frames), *std::max_element(frames.begin(), frames.end()),
        m < kGoalMs ? "meets" : "misses", kGoalMs,
        gone ? qPrintable(u" (%1 threads ended meanwhile)"_s.arg(gone)) : "");
}

} // namespace

int main(int argc, char *argv[])
{
    const bench::Renderer renderer = bench::chooseRenderer(argc, argv);
    if (!bench::inKeyringSession(argc, argv, WITH_KEYRING_SCRIPT))
        return 1;
    QCoreApplication application(argc, argv);
    int runs = 5;
    QString only;
    const QStringList args = application.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--screen"_s)
            only = args[i + 1];
    }

    const bench::DevServerProcess server(QStringLiteral(DEVSERVER_BINARY));
    if (server.url().isEmpty())
        return 1;
    const QString serverUrl = server.url();

    std::printf(
        "vesk-chat left alone, renderer %s (QT_QPA_PLATFORM=%s), %d runs of each screen; CPU time of all "
        "its threads over 10 s windows from the screen fully drawn\n",
        bench::rendererName(renderer), qgetenv("QT_QPA_PLATFORM").constData(), runs);
    bench::printLoadAverage("before");
    const Window floor = baseline();

    const auto series = [&](const QString &route,
                            const QStringList &arguments) -> std::optional<std::vector<Run>> {
        std::vector<Run> out;
        for (int i = 0; i < runs; ++i) {
            const auto run = runApp(route, arguments, serverUrl);
            if (!run)
                return std::nullopt;
            out.push_back(*run);
        }
        return out;
    };
    std::optional<std::vector<Run>> login;
    if (only.isEmpty() || only == u"login"_s) {
        login = series(u"/login"_s, {});
        if (!login)
            return 1;
    }
    std::optional<std::vector<Run>> home;
    if (only.isEmpty() || only == u"home"_s) {
        // A sign-in with the demo account's launch token stores the session; the runs then
        // come up at home from it.
        QProcess signIn;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VESK_CHAT_SERVER_URL"_s, serverUrl);
        env.insert(u"VESK_CHAT_STARTUP_PROBE"_s, u"/home"_s);
        signIn.setProcessEnvironment(env);
        signIn.start(QStringLiteral(VESK_CHAT_BINARY), {u"--sso-token=vesk-demo-sso"_s});
        if (!signIn.waitForFinished(60'000) || signIn.exitCode() != 0) {
            std::fprintf(stderr, "the sign-in that stores the session failed\n");
            return 1;
        }
        home = series(u"/home"_s, {});
        if (!home)
            return 1;
    }
    bench::printLoadAverage("after");
    std::printf("baseline: a sleeping process read the same way: %.2f ms over 10 s\n", floor.cpuMs);
    if (login) {
        std::printf("login screen, the cursor in the user name field:\n");
        printWindow("first 10 s after drawn", *login, &Run::first);
        printWindow("the 10 s after those", *login, &Run::second);
    }
    if (home) {
        std::printf("home, from the stored session:\n");
        printWindow("first 10 s after drawn", *home, &Run::first);
        printWindow("the 10 s after those", *home, &Run::second);
    }
    return 0;
}
