#include "startup_probe.h"

#include "main_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace startup_probe {

namespace {

long long nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void report(const char *event, long long at, const QString &route = {})
{
    std::fprintf(stderr, "vesk-startup %s %lld %s\n", event, at, qPrintable(route));
    std::fflush(stderr);
}

// The high-water mark of the resident set: VmHWM, or getrusage where there is
// no /proc. Zero when neither is available.
long long peakResidentKb()
{
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
        }
    }
#ifdef Q_OS_UNIX
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) == 0)
        return usage.ru_maxrss;
#endif
    return 0;
}

// CPU time of the whole process so far (every thread), in milliseconds: on a
// busy machine a steadier figure than the wall clock.
long long cpuMillis()
{
#ifdef Q_OS_UNIX
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        const auto ms = [](const timeval &t) { return (long long)t.tv_sec * 1000 + t.tv_usec / 1000; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }
#endif
    return -1;
}

struct Probe
{
    MainApp::Route target = MainApp::Route::Splash;
    bool firstFrameSeen = false;
    bool arrived = false; // the target route is on top
    bool arrivedFrameSeen = false;
    bool done = false;
};

} // namespace

void armFromEnvironment(QQuickWindow *window, MainApp *mainApp)
{
    const QString target = qEnvironmentVariable("VESK_CHAT_STARTUP_PROBE");
    if (target.isEmpty() || !window || !mainApp)
        return;
    const std::optional<MainApp::Route> targetRoute = MainApp::routeNamed(target);
    if (targetRoute != MainApp::Route::Login && targetRoute != MainApp::Route::Home) {
        std::fprintf(stderr, "VESK_CHAT_STARTUP_PROBE must be /login or /home\n");
        QCoreApplication::exit(2);
        return;
    }
    auto probe = std::make_shared<Probe>();
    probe->target = *targetRoute;
    auto *stack = window->findChild<QQuickItem *>(u"navigator"_s);

    QObject::connect(
        mainApp, &MainApp::navigated, window, [probe](MainApp::Navigation, MainApp::Route route) {
            const long long at = nowMicros();
            report("route", at, MainApp::routeName(route));
            if (probe->arrived)
                return;
            if (route == probe->target) {
                probe->arrived = true;
            } else if (route == MainApp::Route::Login || route == MainApp::Route::Home) {
                probe->done = true;
                std::fprintf(
                    stderr, "vesk-startup unexpected-route %s\n", qPrintable(MainApp::routeName(route)));
                QCoreApplication::exit(3);
            }
        });

    // The software and basic render loops swap on this thread; the threaded
    // one does not, so the time is taken where the frame was swapped and the
    // bookkeeping is done here.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [probe, stack, window] {
            const long long at = nowMicros();
            QMetaObject::invokeMethod(window, [probe, stack, window, at] {
                if (probe->done)
                    return;
                if (!probe->firstFrameSeen) {
                    probe->firstFrameSeen = true;
                    report("first-frame", at);
                }
                if (!probe->arrived)
                    return;
                if (!probe->arrivedFrameSeen) {
                    probe->arrivedFrameSeen = true;
                    report("route-frame", at, MainApp::routeName(probe->target));
                }
                // The screen is fully drawn once the page transition is over.
                if (stack && stack->property("busy").toBool()) {
                    window->update(); // so a frame follows the transition's end
                    return;
                }
                probe->done = true;
                report("route-settled", at, MainApp::routeName(probe->target));
                std::fprintf(stderr, "vesk-startup peak-rss-kb %lld\n", peakResidentKb());
                std::fprintf(stderr, "vesk-startup cpu-ms %lld\n", cpuMillis());
                std::fflush(stderr);
                QCoreApplication::exit(0);
            });
        },
        Qt::DirectConnection);
}

} // namespace startup_probe
