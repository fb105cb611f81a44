#include "startup_probe.h"

#include "desktop_launch.h"
#include "main_app.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <algorithm>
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

// Shown at full opacity, as it is once every transition it is part of is over.
bool fullyShown(const QQuickItem *item)
{
    for (; item; item = item->parentItem()) {
        if (!item->isVisible() || item->opacity() < 1)
            return false;
    }
    return true;
}

// Whether a picture on screen under `item` is still loading: an item whose
// "status" enum reads Loading (Image and RoundImage alike).
bool pictureLoading(const QQuickItem *item)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return false;
    const QMetaObject *meta = item->metaObject();
    const int at = meta->indexOfProperty("status");
    if (at >= 0 && meta->property(at).isEnumType()) {
        const QMetaProperty status = meta->property(at);
        const char *key = status.enumerator().valueToKey(status.read(item).toInt());
        if (key && qstrcmp(key, "Loading") == 0)
            return true;
    }
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(
        children.cbegin(), children.cend(), [](const QQuickItem *c) { return pictureLoading(c); });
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
// row (row 0) inside its viewport; `fully`: at full opacity, its transitions over.
bool newestRowsShown(QQuickItem *root, const QString &conversationId, bool fully)
{
    QList<QQuickItem *> lists;
    collect(root, u"messageList"_s, lists);
    for (QQuickItem *list : std::as_const(lists)) {
        if (!(fully ? fullyShown(list) : shown(list)) || conversationOf(list) != conversationId)
            continue;
        QList<QQuickItem *> rows;
        collect(list, u"messageRow"_s, rows);
        for (QQuickItem *row : std::as_const(rows)) {
            if (row->property("index").toInt() != 0 || !(fully ? fullyShown(row) : shown(row)))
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
    std::atomic<bool> arrived = false; // the target route is on top
    bool arrivedFrameSeen = false;
    // What the frame being drawn shows, read at its sync, before it is drawn.
    std::atomic<bool> arrivedAtSync = false; // made after the navigation
    std::atomic<bool> splashAtSync = false; // the splash screen, fully drawn
    std::atomic<bool> routeAtSync = false; // the route's screen, its transition over
    std::atomic<bool> picturesAtSync = false; // ... and none of its pictures loading
    std::atomic<bool> conversationAtSync = false; // the newest messages, at any opacity
    std::atomic<bool> conversationDrawnAtSync = false; // ... at full opacity, every transition over
    bool splashSeen = false;
    bool settled = false;
    bool picturesSeen = false;
    bool conversationSeen = false;
    bool conversationDrawnSeen = false;
    bool done = false;
    // VESK_CHAT_STARTUP_PROBE_STAY: the app stays up once all is drawn and reports every frame
    // drawn after that ("idle-frame"), for the idle benchmark.
    bool stay = false;
};

void finish(Probe &probe, QQuickWindow *window)
{
    probe.done = true;
    // Which scene graph drew the frames (QSGRendererInterface::GraphicsApi).
    if (const QSGRendererInterface *renderer = window->rendererInterface())
        std::fprintf(stderr, "vesk-startup graphics-api %d\n", int(renderer->graphicsApi()));
    std::fprintf(stderr, "vesk-startup peak-rss-kb %lld\n", peakResidentKb());
    std::fprintf(stderr, "vesk-startup cpu-ms %lld\n", cpuMillis());
    std::fflush(stderr);
    if (probe.stay)
        report("settled", nowMicros());
    else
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
    probe->stay = qEnvironmentVariableIsSet("VESK_CHAT_STARTUP_PROBE_STAY");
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
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [probe, stack, window] {
            auto *page = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
            const bool still = page && !stack->property("busy").toBool() && fullyShown(page);
            const bool isSplash =
                page && QByteArray(page->metaObject()->className()).startsWith("SplashPage");
            if (probe->arrived.load())
                probe->arrivedAtSync = true;
            if (still && isSplash && !probe->arrived.load())
                probe->splashAtSync = true;
            if (still && !isSplash && probe->arrived.load()) {
                probe->routeAtSync = true;
                if (!pictureLoading(page))
                    probe->picturesAtSync = true;
            }
            if (!probe->conversationId.isEmpty()) {
                if (!probe->conversationAtSync.load())
                    probe->conversationAtSync =
                        newestRowsShown(window->contentItem(), probe->conversationId, false);
                if (still && !probe->conversationDrawnAtSync.load())
                    probe->conversationDrawnAtSync =
                        newestRowsShown(window->contentItem(), probe->conversationId, true);
            }
        },
        Qt::DirectConnection);

    // The software and basic render loops swap on this thread; the threaded
    // one does not, so the time is taken where the frame was swapped and the
    // bookkeeping is done here.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [probe, stack, window] {
            const long long at = nowMicros();
            const bool arrived = probe->arrivedAtSync.load();
            const bool splash = probe->splashAtSync.load();
            const bool route = probe->routeAtSync.load();
            const bool pictures = probe->picturesAtSync.load();
            const bool conversation = probe->conversationAtSync.load();
            const bool conversationDrawn = probe->conversationDrawnAtSync.load();
            QMetaObject::invokeMethod(window,
                [probe, window, at, arrived, splash, route, pictures, conversation, conversationDrawn] {
                    if (probe->done) {
                        if (probe->stay)
                            report("idle-frame", at);
                        return;
                    }
                    if (!probe->firstFrameSeen) {
                        probe->firstFrameSeen = true;
                        report("first-frame", at);
                    }
                    if (splash && !probe->splashSeen) {
                        probe->splashSeen = true;
                        report("splash-drawn", at);
                    }
                    if (!arrived)
                        return;
                    if (!probe->arrivedFrameSeen) {
                        probe->arrivedFrameSeen = true;
                        report("route-frame", at, MainApp::routeName(probe->target));
                    }
                    if (conversation && !probe->conversationSeen) {
                        probe->conversationSeen = true;
                        report("conversation-frame", at, probe->conversationId);
                    }
                    // Fully drawn: the last frame of the page's transition.
                    if (route && !probe->settled) {
                        probe->settled = true;
                        report("route-settled", at, MainApp::routeName(probe->target));
                    }
                    if (pictures && !probe->picturesSeen) {
                        probe->picturesSeen = true;
                        report("route-pictures", at, MainApp::routeName(probe->target));
                    }
                    if (conversationDrawn && !probe->conversationDrawnSeen) {
                        probe->conversationDrawnSeen = true;
                        report("conversation-drawn", at, probe->conversationId);
                    }
                    // So that a frame follows the transition's end even when
                    // nothing else changes then.
                    if (!probe->settled || (probe->conversationSeen && !probe->conversationDrawnSeen))
                        window->update();
                    const bool conversationDone =
                        probe->conversationId.isEmpty() || probe->conversationDrawnSeen;
                    if (probe->settled && probe->picturesSeen && conversationDone)
                        finish(*probe, window);
                });
        },
        Qt::DirectConnection);
}

} // namespace startup_probe
