// What one keystroke in the composer costs while a long conversation is open:
// the real home page (DesktopHomePage) offscreen, signed in as the demo
// account against the reference server on loopback, a group of 1,000 messages
// open (all of them in the message list's model), and a Vietnamese sentence
// typed into the message field with QTest key events, emoticons (":)" then a
// space) and Backspace included.
//
// Per keystroke, the CPU time of the whole process (CLOCK_PROCESS_CPUTIME_ID)
// around delivering the key press and release, processing the events they
// post, and rendering the frame they cause (asked for at once rather than
// waiting for the window's update timer). The reference server runs on a
// thread of this process, so its own CPU time (the typing notice it receives)
// is read from that thread's clock and shown apart: "client" is the process
// minus the server thread.
//
// A frame counts as dropped when the key's work plus the frame's polish, sync
// and render took longer than one frame at 60 Hz (16.7 ms) of wall clock; on
// a shared machine the wall clock also counts time the process was not
// running, so the same count over the GUI thread's CPU time is shown beside.
//
// Between keys the event loop runs freely for a short pause, as between a
// person's keystrokes: the draft's coalesced write and the typing notice's
// timers fire there. That work is not a keystroke's but is reported as the
// CPU time of the whole typing session divided by the keys typed.
//
//   typing [--reps R=50] [--messages N=1000] [--pause-ms P=25] [--newest-page-only]
//
// --renderer software|opengl (or VESK_BENCH_RENDERER) picks the scene graph: the software
// renderer offscreen (the default) or OpenGL on an X display (bench/run-ui-benches).
#include "app_context.h"
#include "bench_support.h"
#include "fakes/memory_stores.h"
#include "home_page.h"
#include "server_thread.h"
#include "services/signalr_service.h"
#include "session.h"
#include "store.h"
#include "theme.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/chat_timeline.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/login_vm.h"
#include "views/home/desktop_home_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;
using namespace bench;

namespace {

constexpr double kGoalP95Ms = 4.0;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

const QStringList kTexts {u"Chào mọi người, sáng nay họp lúc 9 giờ nhé"_s, u"Em gửi báo cáo tuần rồi ạ"_s,
    u"Ok, cảm ơn em"_s,
    u"Anh xem giúp em bản thiết kế trang chủ, phần đầu trang em chưa ưng lắm, màu xanh hơi đậm so với logo"_s,
    u"Chiều nay mình chốt nhé 👍"_s, u"Tài liệu ở thư mục chung, mọi người tải về đọc trước buổi họp"_s};

// One keystroke: a key with the text it types (empty for Backspace).
struct Stroke
{
    Qt::Key key;
    QString text;
};

// The sentence as a person types it: composed Vietnamese letters arrive as
// finished characters (as an input method commits them), ":)" followed by a
// space turns into an emoji, and a slip is corrected with Backspace.
QList<Stroke> sentence()
{
    QList<Stroke> strokes;
    const auto type = [&strokes](const QString &text) {
        for (const QChar c : text) {
            Qt::Key key = Qt::Key_unknown;
            if (c == u' ')
                key = Qt::Key_Space;
            else if (c.isLetterOrNumber() && c.unicode() < 128)
                key = Qt::Key(c.toUpper().unicode());
            strokes.append({key, QString(c)});
        }
    };
    const auto backspace = [&strokes](int times) {
        for (int i = 0; i < times; ++i)
            strokes.append({Qt::Key_Backspace, QString()});
    };
    type(u"Chào anh, em gửi bản thiết kế "_s);
    type(u"mơi"_s);
    backspace(2);
    type(u"ới nhé :) "_s);
    type(u"chiều nay họp lúc 3 giờ được không ạ :D "_s);
    return strokes;
}

void printRow(const char *label, const std::vector<double> &ms)
{
    std::printf("  %-30s n %5zu  p50 %6.2f  p95 %6.2f  max %7.2f ms\n", label, ms.size(), percentile(ms, 0.5),
        percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

double clockMs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    collect(root, name, found);
    for (QQuickItem *item : std::as_const(found)) {
        bool shown = true;
        for (QQuickItem *up = item; up && shown; up = up->parentItem())
            shown = up->isVisible() && up->opacity() > 0;
        if (shown)
            return item;
    }
    return nullptr;
}

// Runs the event loop for `ms`, sleeping while there is nothing to do (so
// the CPU time between keys is what the application spends, not a poll).
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One group of the demo account holding `messages` messages; gives its id.
QString seedGroup(devserver::Store &store, int messages)
{
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 30LL * 24 * 3600 * 1000;
    store.beginBatch();
    const qint64 id = bench::seedDemoGroup(store, u"Nhóm thiết kế"_s, start, messages, kTexts).first;
    store.endBatch();
    return QString::number(id);
}

struct Options
{
    int reps = 50;
    int messages = 1000;
    int pauseMs = 25;
    bool newestPageOnly = false;
};

// Counts the window's swapped frames.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QQuickWindow &window)
    {
        connect(
            &window, &QQuickWindow::frameSwapped, this, [this] { ++m_swaps; }, Qt::DirectConnection);
    }
    int swaps() const { return m_swaps.load(); }

private:
    std::atomic<int> m_swaps = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    bench::chooseRenderer(argc, argv);
    QGuiApplication app(argc, argv);
    Options options;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (arg == u"--reps"_s)
            options.reps = std::max(1, value.toInt()), ++i;
        else if (arg == u"--messages"_s)
            options.messages = std::max(1, value.toInt()), ++i;
        else if (arg == u"--pause-ms"_s)
            options.pauseMs = std::max(0, value.toInt()), ++i;
        else if (arg == u"--newest-page-only"_s)
            options.newestPageOnly = true;
        else {
            std::fprintf(
                stderr, "usage: typing [--reps R] [--messages N] [--pause-ms P] [--newest-page-only]\n");
            return 2;
        }
    }
    AppTheme::loadFonts();

    QString groupId;
    ServerThread server([&](devserver::Store &store) { groupId = seedGroup(store, options.messages); });
    const QString baseUrl = server.startAndWait();
    if (baseUrl.isEmpty())
        return 1;

    // Drafts go to a folder of this run's own, as they would on the user's disk.
    const QString draftDir = QDir::tempPath() + u"/vesk-typing-bench-"_s + QString::number(getpid());
    qputenv("XDG_DATA_HOME", draftDir.toUtf8());

    AppSession session;
    std::unique_ptr<AppContext> context = signInAsDemo(session, baseUrl);
    if (!context)
        return 1;

    QQmlEngine engine;
    HomePage page = showHomePage(engine);
    if (!page.view)
        return 1;
    page.view->requestActivate();
    std::unique_ptr<QQuickWindow> &view = page.view;
    DesktopHomeController *controller = page.controller;
    FrameWatch frames(*view);
    idle(300);

    // Open the group and bring every message into the list's model.
    controller->openConversation(groupId);
    std::shared_ptr<ChatVM> chat;
    if (!waitFor(
            [&] {
                chat = context->chats()->find(groupId);
                return chat && chat->hasConversation() && !chat->timeline()->isLoading();
            },
            10000)) {
        std::fprintf(stderr, "the group did not open\n");
        return 1;
    }
    if (!options.newestPageOnly) {
        while (chat->timeline()->hasMore()) {
            const int before = chat->timeline()->messageCount();
            QCoro::waitFor(chat->timeline()->olderPage());
            if (chat->timeline()->messageCount() == before)
                break;
        }
    }
    idle(500);
    const int loaded = chat->timeline()->messageCount();
    QQuickItem *list = findShown(view->contentItem(), u"messageList"_s);
    QQuickItem *field = findShown(view->contentItem(), u"messageField"_s);
    if (!list || !field) {
        std::fprintf(stderr, "the chat pane has no %s\n", list ? "message field" : "message list");
        return 1;
    }
    field->forceActiveFocus();
    idle(100);
    if (!field->hasActiveFocus()) {
        std::fprintf(stderr, "the message field did not take the focus\n");
        return 1;
    }

    const QList<Stroke> strokes = sentence();
    const auto clearField = [&] {
        // Select all and delete, as a user would; then let the draft go.
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view.get(), Qt::Key_Delete);
        idle(options.pauseMs);
    };

    std::vector<double> processCpu;
    std::vector<double> clientCpu;
    std::vector<double> serverCpu;
    std::vector<double> wall;
    std::vector<double> guiCpu;
    int dropped = 0;
    int droppedByCpu = 0;
    int noFrame = 0;
    double sessionProcess = 0;
    double sessionServer = 0;
    long keys = 0;
    QString typed;
    // The keystrokes over a frame's budget: which key of which repetition.
    QStringList slowKeys;
    int rep = 0;

    const auto run = [&](bool timed) {
        const double sessionStart = clockMs(CLOCK_PROCESS_CPUTIME_ID);
        const double sessionServerStart = server.cpuMs();
        for (qsizetype at = 0; at < strokes.size(); ++at) {
            const Stroke &stroke = strokes[at];
            const int swapsBefore = frames.swaps();
            QElapsedTimer timer;
            timer.start();
            const double startedAt = clockMs(CLOCK_MONOTONIC) / 1000.0;
            const double p0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            const double g0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
            const double s0 = server.cpuMs();
            QTest::sendKeyEvent(QTest::Press, view.get(), stroke.key, stroke.text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, view.get(), stroke.key, stroke.text, Qt::NoModifier);
            // What the key posted (bindings, queued signals, the typing
            // notice on its way), then the frame it asks for, now.
            QCoreApplication::sendPostedEvents();
            QEvent update(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(view.get(), &update);
            QCoreApplication::sendPostedEvents();
            // With a render thread (the OpenGL scene graph) the frame is
            // drawn and swapped there after the sync: the key is done when
            // it is on screen. Sleeping here keeps the wait off the GUI
            // thread's CPU time.
            while (frames.swaps() == swapsBefore && timer.elapsed() < 50)
                QThread::usleep(100);
            const double wallMs = double(timer.nsecsElapsed()) / 1e6;
            const double p1 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            const double g1 = clockMs(CLOCK_THREAD_CPUTIME_ID);
            const double s1 = server.cpuMs();
            if (timed) {
                processCpu.push_back(p1 - p0);
                serverCpu.push_back(s1 - s0);
                clientCpu.push_back((p1 - p0) - (s1 - s0));
                wall.push_back(wallMs);
                guiCpu.push_back(g1 - g0);
                if (wallMs > kFrameBudgetMs)
                    ++dropped;
                if (g1 - g0 > kFrameBudgetMs)
                    ++droppedByCpu;
                if (wallMs > kFrameBudgetMs || g1 - g0 > kFrameBudgetMs) {
                    // The monotonic clock at the key's start finds it in a
                    // profile (perf record -k CLOCK_MONOTONIC).
                    slowKeys.append(
                        u"repetition %1, key %2 (%3): GUI thread %4 ms, process %5 ms, wall %6 ms, at %7 s"_s
                            .arg(rep)
                            .arg(at)
                            .arg(stroke.text.isEmpty() ? u"Backspace"_s : u'"' + stroke.text + u'"')
                            .arg(g1 - g0, 0, 'f', 1)
                            .arg(p1 - p0, 0, 'f', 1)
                            .arg(wallMs, 0, 'f', 1)
                            .arg(startedAt, 0, 'f', 6));
                }
                if (frames.swaps() == swapsBefore)
                    ++noFrame;
                ++keys;
            }
            idle(options.pauseMs);
        }
        typed = field->property("text").toString();
        idle(std::max(options.pauseMs, 50));
        clearField();
        if (timed) {
            sessionProcess += clockMs(CLOCK_PROCESS_CPUTIME_ID) - sessionStart;
            sessionServer += server.cpuMs() - sessionServerStart;
        }
    };

    run(false); // the first glyphs, the emoji's image, the text layout's caches
    for (rep = 0; rep < options.reps; ++rep)
        run(true);

    std::printf(
        "typing in the composer with a %d-message group open (%d in the list's model), 1280x800, drawn "
        "with %s\n",
        options.messages, loaded, qPrintable(bench::graphicsOf(*view)));
    std::printf("%d repetitions of %lld keystrokes, %d ms between keys; typed: \"%s\"\n", options.reps,
        qlonglong(strokes.size()), options.pauseMs, qPrintable(typed));
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average after: %s (%d CPUs)\n", loadavg.readLine().trimmed().constData(),
            QThread::idealThreadCount());
    std::printf("per keystroke (key press and release, the events they post, the frame drawn):\n");
    printRow("CPU, whole process", processCpu);
    printRow("CPU, client (minus server)", clientCpu);
    printRow("CPU, the server thread", serverCpu);
    printRow("CPU, GUI thread", guiCpu);
    printRow("wall clock", wall);
    std::printf("  frames over %.1f ms (dropped): %d of %ld keystrokes by the wall clock, %d by the GUI "
                "thread's CPU time; keystrokes that drew nothing: %d\n",
        kFrameBudgetMs, dropped, keys, droppedByCpu, noFrame);
    for (const QString &slow : std::as_const(slowKeys))
        std::printf("    %s\n", qPrintable(slow));
    std::printf("whole typing sessions, timers between keys included (draft writes, typing notices):\n");
    std::printf(
        "  CPU per key typed: process %.2f ms, server thread %.2f ms (server thread in all: %.0f ms)\n",
        keys ? sessionProcess / double(keys) : 0.0, keys ? sessionServer / double(keys) : 0.0,
        server.cpuMs());
    // The goal's frames are the application's: a frame over budget by the
    // wall clock while the GUI thread used less than the budget waited for a
    // core that other processes held.
    const double p95 = percentile(processCpu, 0.95);
    const bool pass = p95 <= kGoalP95Ms && droppedByCpu == 0;
    std::printf(
        "goal: keystroke CPU p95 <= %.0f ms and no frame dropped: p95 %.2f ms, %d dropped by CPU time "
        "(%d over budget by the wall clock)  %s\n",
        kGoalP95Ms, p95, droppedByCpu, dropped, pass ? "met" : "not met");

    view.reset();
    QCoro::waitFor(context->hub().disconnect());
    AppContext::exposeToQml(nullptr);
    context.reset();
    QDir(draftDir).removeRecursively();
    return 0;
}
