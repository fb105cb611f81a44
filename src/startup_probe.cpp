#include "startup_probe.h"

#include "desktop_launch.h"
#include "main_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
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

bool shown(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
    }
    return true;
}

void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    if (root->objectName() == name)
        out.append(root);
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children)
        collect(child, name, out);
}

// The conversation whose chat holds `item`: the nearest ancestor with a chat.
QString conversationOf(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        const QVariant chat = item->property("chat");
        if (const auto *object = chat.value<QObject *>())
            return object->property("conversationId").toString();
    }
    return {};
}

// Whether the message list of `conversationId` is on screen with its newest
// row (row 0) inside its viewport.
bool newestRowsShown(QQuickItem *root, const QString &conversationId)
{
    QList<QQuickItem *> lists;
    collect(root, u"messageList"_s, lists);
    for (QQuickItem *list : std::as_const(lists)) {
        if (!shown(list) || conversationOf(list) != conversationId)
            continue;
        QList<QQuickItem *> rows;
        collect(list, u"messageRow"_s, rows);
        for (QQuickItem *row : std::as_const(rows)) {
            if (row->property("index").toInt() != 0 || !shown(row))
                continue;
            const QRectF box = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            if (box.height() > 0 && box.bottom() > 0 && box.top() < list->height())
                return true;
        }
    }
    return false;
}

struct Probe
{
    MainApp::Route target = MainApp::Route::Splash;
    // The conversation the command line asked to open; the probe then also
    // waits for its newest messages to be drawn.
    QString conversationId;
    bool firstFrameSeen = false;
    bool arrived = false; // the target route is on top
    bool arrivedFrameSeen = false;
    bool settled = false; // the route's screen is drawn, its transition over
    std::atomic<bool> conversationAtSync = false; // read before the frame being drawn
    bool conversationSeen = false;
    bool done = false;
};

void finish(Probe &probe)
{
    probe.done = true;
    std::fprintf(stderr, "vesk-startup peak-rss-kb %lld\n", peakResidentKb());
    std::fprintf(stderr, "vesk-startup cpu-ms %lld\n", cpuMillis());
    std::fflush(stderr);
    QCoreApplication::exit(0);
}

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
    if (probe->target == MainApp::Route::Home)
        probe->conversationId =
            DesktopLaunch::readConversationId(QCoreApplication::arguments()).value_or(QString());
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

    // What the frame about to be drawn shows. With a render thread this runs
    // on it while the GUI thread waits for the sync, when the items may be read.
    if (!probe->conversationId.isEmpty()) {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [probe, window] {
                if (!probe->conversationAtSync.load())
                    probe->conversationAtSync = newestRowsShown(window->contentItem(), probe->conversationId);
            },
            Qt::DirectConnection);
    }

    // The software and basic render loops swap on this thread; the threaded
    // one does not, so the time is taken where the frame was swapped and the
    // bookkeeping is done here.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [probe, stack, window] {
            const long long at = nowMicros();
            const bool conversationDrawn = probe->conversationAtSync.load();
            QMetaObject::invokeMethod(window, [probe, stack, window, at, conversationDrawn] {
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
                if (conversationDrawn && !probe->conversationSeen) {
                    probe->conversationSeen = true;
                    report("conversation-frame", at, probe->conversationId);
                }
                // The screen is fully drawn once the page transition is over.
                if (!probe->settled) {
                    if (stack && stack->property("busy").toBool()) {
                        window->update(); // so a frame follows the transition's end
                        return;
                    }
                    probe->settled = true;
                    report("route-settled", at, MainApp::routeName(probe->target));
                }
                if (probe->conversationId.isEmpty() || probe->conversationSeen)
                    finish(*probe);
            });
        },
        Qt::DirectConnection);
}

} // namespace startup_probe
