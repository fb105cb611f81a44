#pragma once

// Small pieces the benchmarks share: clocks, percentiles, a fitted slope,
// the event loop turned as the application's own loop turns it, the item
// tree searched by object name, the process's memory (resident and the heap
// in use), and the scene graph a UI benchmark draws with.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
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

// The bytes malloc has handed out and not had back, over every arena (the
// render and loader threads have arenas of their own): what the process's
// objects hold, whatever the allocator keeps resident after a free. -1 when
// unknown.
inline long long heapInUseBytes()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const QByteArray xml(text, qsizetype(size));
    std::free(text);
    // The totals over all arenas follow the last arena's own figures.
    const QByteArray totals = xml.mid(xml.lastIndexOf("</heap>"));
    const auto field = [&totals](const char *kind, const char *type) {
        const QRegularExpression pattern(QStringLiteral("<%1 type=\"%2\"[^>]* size=\"(\\d+)\"")
                                             .arg(QLatin1StringView(kind), QLatin1StringView(type)));
        const auto match = pattern.match(QString::fromLatin1(totals));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    };
    const long long system = field("system", "current");
    const long long fast = field("total", "fast");
    const long long rest = field("total", "rest");
    const long long mapped = field("total", "mmap");
    if (system < 0 || fast < 0 || rest < 0 || mapped < 0)
        return -1;
    return system - fast - rest + mapped;
}

// The least-squares line through (x, y): its slope, 0 for fewer than two
// distinct x.
inline double fittedSlope(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return 0;
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= double(n);
    my /= double(n);
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
    }
    return sxx > 0 ? sxy / sxx : 0;
}

// --- The scene graph a UI benchmark draws with --------------------------
//
// software: Qt Quick's software renderer on the offscreen platform (no
//           display needed);
// opengl:   the OpenGL scene graph (QSG_RHI_BACKEND=opengl) on an X display,
//           e.g. Xvfb with Mesa's llvmpipe: the path that uploads each
//           painted item as a texture, as Direct3D 11 does on Windows.
// Chosen with --renderer NAME (taken out of the arguments) or
// VESK_BENCH_RENDERER; software when neither says.
enum class Renderer { Software, OpenGL };

inline const char *rendererName(Renderer renderer)
{
    return renderer == Renderer::OpenGL ? "opengl" : "software";
}

// Reads the choice and sets the environment Qt reads for it; call before the
// QGuiApplication is made. Child processes inherit the choice. Exits with a
// message on an unknown name or, for opengl, with no X display.
inline Renderer chooseRenderer(int &argc, char **argv)
{
    QByteArray name = qgetenv("VESK_BENCH_RENDERER");
    for (int i = 1; i < argc; ++i) {
        QByteArray value;
        int taken = 0;
        if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) {
            value = argv[i + 1];
            taken = 2;
        } else if (std::strncmp(argv[i], "--renderer=", 11) == 0) {
            value = argv[i] + 11;
            taken = 1;
        }
        if (taken) {
            name = value;
            for (int j = i; j + taken <= argc; ++j)
                argv[j] = argv[j + taken];
            argc -= taken;
            break;
        }
    }
    if (name.isEmpty())
        name = "software";
    if (name != "software" && name != "opengl") {
        std::fprintf(stderr, "--renderer must be software or opengl, not %s\n", name.constData());
        std::exit(2);
    }
    qputenv("VESK_BENCH_RENDERER", name);
    if (name == "software") {
        qputenv("QT_QUICK_BACKEND", "software");
        qunsetenv("QSG_RHI_BACKEND");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return Renderer::Software;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(
            stderr, "--renderer opengl needs an X display: run it under xvfb-run (bench/run-ui-benches)\n");
        std::exit(2);
    }
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QT_QPA_PLATFORM", "xcb");
    return Renderer::OpenGL;
}

// The choice as chooseRenderer left it in the environment.
inline Renderer currentRenderer()
{
    return qgetenv("VESK_BENCH_RENDERER") == "opengl" ? Renderer::OpenGL : Renderer::Software;
}

// What `window` really draws with, and on what: "software" or "OpenGL
// (llvmpipe ...)", so that a figure is never put down to the wrong path.
inline QString graphicsOf(QQuickWindow &window)
{
    const QSGRendererInterface *renderer = window.rendererInterface();
    if (!renderer)
        return QStringLiteral("unknown");
    switch (renderer->graphicsApi()) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL: {
        static QString device;
        if (device.isEmpty()) {
            QOffscreenSurface surface;
            surface.create();
            QOpenGLContext context;
            if (context.create() && context.makeCurrent(&surface)) {
                device = QString::fromLatin1(
                    reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));
                context.doneCurrent();
            }
        }
        return QStringLiteral("OpenGL (%1)").arg(device.isEmpty() ? QStringLiteral("?") : device);
    }
    default:
        return QStringLiteral("graphics API %1").arg(int(renderer->graphicsApi()));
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
