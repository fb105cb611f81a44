// How long vesk-chat takes to come up, measured on the real executable started as a child
// process, the way a user starts it, on the scene graph chosen with --renderer (software,
// offscreen; or opengl, on the X display, e.g. Xvfb with Mesa's llvmpipe). For each screen two
// frames count: its first frame, and the frame it is fully drawn in, the last frame of any
// transition it comes in with (a page fades and slides in over AppTheme.pageTransitionMs):
//   splash: the first frame the app shows, and the splash screen fully drawn;
//   login:  nothing stored, so the splash screen hands over to login: the navigation to
//           "/login", its first frame, the frame it is fully drawn in, and that with every
//           picture on it loaded;
//   home:   the same for "/home" from a session stored in the keyring, against the reference
//           server running in its own process;
//   memory: the app's peak resident set (VmHWM) once all of it is drawn;
//   conversation: with a stored session and --open-conversation=<id> of the demo's
//          300-message group, the first frame that shows that conversation's newest message at
//          any opacity (what this benchmark used to count), and the frame it is fully drawn in:
//          at full opacity, every transition over; that is the start-to-conversation figure;
//   baseline: the barest Qt Quick Controls program with a login-sized form
//          (startup_baseline), started the same way after every start of the app, on the same
//          scene graph; it has no transition, so its first frame is its fully drawn frame, and
//          every figure above is also given as a ratio to it (medians).
// The clock starts before QProcess::start, so fork, exec and dynamic loading are included.
// The app reports its milestones on stderr when VESK_CHAT_STARTUP_PROBE is set.
//
// Runs inside a private D-Bus session with its own keyring and throw-away HOME
// (tests/support/with-keyring), re-executing itself there, so the stored session is a real one
// in the Secret Service and QSettings, and the user's own is never touched.
//
// Usage: startup_bench [runs=50] [--renderer software|opengl] [--conversation-only] [--trace]
#include "bench_support.h"
#include "devserver_process.h"
#include "keyring_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

// --trace: each start's stderr lines that carry a time (microseconds since the
// epoch), shown as milliseconds since the start.
bool g_trace = false;
int g_runs = 50;

// Goals, on medians: login fully drawn within this many times the baseline's
// fully drawn frame; home fully drawn and the open conversation fully drawn
// within these times; peak memory at home.
constexpr double kLoginGoalRatio = 2;
constexpr double kHomeGoalMs = 800;
constexpr double kConversationGoalMs = 200;
constexpr double kMemoryGoalMb = 120;
// The demo organisation's long group, which the conversation runs open.
const QString kConversationName = u"Phòng Phát triển phần mềm"_s;

long long nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// One start of the app: each milestone's time in ms from just before the
// start, by its probe name; "peak-mb", "cpu-ms" and "graphics-api" as reported.
using Run = QHash<QString, double>;

// Starts the app once and reads its probe lines. Fails loudly on anything unexpected.
std::optional<Run> runApp(const QString &route, const QStringList &arguments, const QString &serverUrl)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VESK_CHAT_SERVER_URL"_s, serverUrl);
    env.insert(u"VESK_CHAT_STARTUP_PROBE"_s, route);
    env.remove(u"CHAT_SSO_TOKEN"_s);
    env.remove(u"VESK_CHAT_SCREENSHOT"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = nowMicros();
    app.start(QStringLiteral(VESK_CHAT_BINARY), arguments);
    if (!app.waitForFinished(60'000)) {
        std::fprintf(
            stderr, "vesk-chat did not finish within 60 s:\n%s\n", app.readAllStandardError().constData());
        app.kill();
        app.waitForFinished();
        return std::nullopt;
    }
    const QString err = QString::fromUtf8(app.readAllStandardError());
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        std::fprintf(stderr, "vesk-chat exited with status %d while going to %s:\n%s\n", app.exitCode(),
            qPrintable(route), qPrintable(err));
        return std::nullopt;
    }
    if (g_trace) {
        static const QRegularExpression stamp(u"\\b(\\d{16})\\b"_s);
        for (const QString &l : err.split(u'\n')) {
            const auto m = stamp.match(l);
            if (m.hasMatch()) {
                std::printf("    %8.1f  %s\n", double(m.captured(1).toLongLong() - start) / 1000.0,
                    qPrintable(QString(l).remove(m.capturedStart(1), m.capturedLength(1))));
            }
        }
        std::printf("\n");
    }
    Run run;
    static const QRegularExpression line(
        u"^vesk-startup (\\S+) (\\d+)"_s, QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(err); it.hasNext();) {
        const auto m = it.next();
        const QString event = m.captured(1);
        if (event == u"peak-rss-kb"_s)
            run.insert(u"peak-mb"_s, m.captured(2).toDouble() * 1024.0 / 1e6);
        else if (event == u"cpu-ms"_s || event == u"graphics-api"_s)
            run.insert(event, m.captured(2).toDouble());
        else if (!run.contains(event))
            run.insert(event, double(m.captured(2).toLongLong() - start) / 1000.0);
    }
    QStringList events {u"first-frame"_s, u"route"_s, u"route-frame"_s, u"route-settled"_s,
        u"route-pictures"_s, u"peak-mb"_s, u"cpu-ms"_s};
    const bool opens = std::any_of(arguments.cbegin(), arguments.cend(),
        [](const QString &a) { return a.startsWith(u"--open-conversation="_s); });
    if (opens)
        events << u"conversation-frame"_s << u"conversation-drawn"_s;
    for (const QString &event : std::as_const(events)) {
        if (!run.contains(event)) {
            std::fprintf(stderr, "vesk-chat did not report %s:\n%s\n", qPrintable(event), qPrintable(err));
            return std::nullopt;
        }
    }
    return run;
}

// Starts the baseline program once; the time from just before the start to
// its first frame.
std::optional<double> runBaseline()
{
    QProcess app;
    app.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = nowMicros();
    app.start(QStringLiteral(BASELINE_BINARY), {});
    if (!app.waitForFinished(60'000) || app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0) {
        std::fprintf(stderr, "the baseline did not finish: %s\n", app.readAllStandardError().constData());
        app.kill();
        app.waitForFinished();
        return std::nullopt;
    }
    static const QRegularExpression line(
        u"^vesk-startup first-frame (\\d+)"_s, QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromUtf8(app.readAllStandardError()));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "the baseline did not report its first frame\n");
        return std::nullopt;
    }
    return double(m.captured(1).toLongLong() - start) / 1000.0;
}

struct Figures
{
    double median, p95, min, max;
};

Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const double at = 0.95 * double(n - 1);
    const size_t below = size_t(at);
    const double p95 =
        values[below] + (values[std::min(below + 1, n - 1)] - values[below]) * (at - double(below));
    return {median, p95, values.front(), values.back()};
}

void printRow(const char *label, const std::vector<double> &values, const char *unit)
{
    const Figures f = figures(values);
    std::printf("  %-34s median %7.1f  p95 %7.1f  min %7.1f  max %7.1f %s\n", label, f.median, f.p95, f.min,
        f.max, unit);
}

// `runs` starts of the app, each followed by one start of the baseline program
// (into `baseline`), so that both meet the same machine.
std::optional<std::vector<Run>> series(const QString &route, const QStringList &arguments,
    const QString &serverUrl, int runs, std::vector<double> &baseline)
{
    // One untimed start first, so every timed start finds the files in the page cache.
    if (!runApp(route, arguments, serverUrl) || !runBaseline())
        return std::nullopt;
    std::vector<Run> result;
    for (int i = 0; i < runs; ++i) {
        const auto run = runApp(route, arguments, serverUrl);
        if (!run)
            return std::nullopt;
        result.push_back(*run);
        const auto floor = runBaseline();
        if (!floor)
            return std::nullopt;
        baseline.push_back(*floor);
    }
    return result;
}

// One milestone over all runs; runs that never reached it (a splash screen
// that was never drawn because the route came first) are left out.
std::vector<double> column(const std::vector<Run> &runs, const QString &event)
{
    std::vector<double> values;
    for (const Run &r : runs) {
        if (r.contains(event))
            values.push_back(r.value(event));
    }
    return values;
}

// A milestone's row, with the ratio of its median to the baseline's fully drawn frame.
void printTimed(const char *label, const std::vector<double> &values, double floor)
{
    if (values.empty()) {
        std::printf("  %-34s (never reached)\n", label);
        return;
    }
    const Figures f = figures(values);
    std::printf("  %-34s median %7.1f  p95 %7.1f  min %7.1f  max %7.1f ms  %6.2fx baseline%s\n", label,
        f.median, f.p95, f.min, f.max, f.median / std::max(1e-9, floor),
        values.size() < size_t(g_runs) ? qPrintable(u" (%1 runs)"_s.arg(values.size())) : "");
}

QString graphicsApiName(const std::vector<Run> &runs)
{
    const int api = runs.empty() ? -1 : int(runs.front().value(u"graphics-api"_s, -1));
    switch (api) {
    case QSGRendererInterface::Software:
        return u"software"_s;
    case QSGRendererInterface::OpenGL:
        return u"OpenGL"_s;
    default:
        return u"graphics API %1"_s.arg(api);
    }
}

// Every figure of one series, beside the baseline started alongside it.
void printSeries(const char *title, const char *screen, const std::vector<Run> &runs,
    const std::vector<double> &baseline, bool conversation)
{
    const double floor = figures(baseline).median;
    std::printf("\n%s (drawn with %s):\n", title, qPrintable(graphicsApiName(runs)));
    printTimed("baseline, fully drawn", baseline, floor);
    printTimed("splash, first frame", column(runs, u"first-frame"_s), floor);
    printTimed("splash, fully drawn", column(runs, u"splash-drawn"_s), floor);
    const QByteArray s(screen);
    printTimed(QByteArray("navigation to " + s).constData(), column(runs, u"route"_s), floor);
    printTimed(QByteArray(s + ", first frame").constData(), column(runs, u"route-frame"_s), floor);
    printTimed(QByteArray(s + ", fully drawn").constData(), column(runs, u"route-settled"_s), floor);
    printTimed(QByteArray(s + ", and its pictures in").constData(), column(runs, u"route-pictures"_s), floor);
    if (conversation) {
        printTimed("conversation, first shown", column(runs, u"conversation-frame"_s), floor);
        printTimed("conversation, fully drawn", column(runs, u"conversation-drawn"_s), floor);
    }
    printRow("app CPU time until all drawn", column(runs, u"cpu-ms"_s), "ms");
    printRow("peak memory (VmHWM)", column(runs, u"peak-mb"_s), "MB");
}

// The id of the demo account's conversation named `name`, asked of the server
// with a sign-in of its own.
std::optional<QString> conversationNamed(const QString &serverUrl, const QString &name)
{
    QNetworkAccessManager network;
    const auto call = [&](QNetworkReply *reply) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? QJsonDocument::fromJson(reply->readAll())
                                                        : QJsonDocument();
    };
    QNetworkRequest signIn(QUrl(serverUrl).resolved(QUrl(u"api/auth/sso"_s)));
    signIn.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    const QJsonDocument session =
        call(network.post(signIn, QJsonDocument(QJsonObject {{u"ssoToken"_s, u"vesk-demo-sso"_s}}).toJson()));
    const QString token = session.object().value(u"accessToken"_s).toString();
    if (token.isEmpty())
        return std::nullopt;
    QNetworkRequest list(QUrl(serverUrl).resolved(QUrl(u"api/conversations"_s)));
    list.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QJsonArray conversations = call(network.get(list)).array();
    for (const QJsonValue &c : conversations) {
        if (c.toObject().value(u"name"_s).toString() == name)
            return c.toObject().value(u"id"_s).toVariant().toString();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char *argv[])
{
    // The scene graph first: it is passed on through the environment, to the
    // keyring session below and to every start of the app and the baseline.
    const bench::Renderer renderer = bench::chooseRenderer(argc, argv);
    if (!bench::inKeyringSession(argc, argv, WITH_KEYRING_SCRIPT))
        return 1;
    QCoreApplication application(argc, argv);
    bool conversationOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--conversation-only")
            conversationOnly = true;
        else if (QByteArray(argv[i]) == "--trace")
            g_trace = true;
        else
            g_runs = std::max(1, QByteArray(argv[i]).toInt());
    }
    const int runs = g_runs;

    const bench::DevServerProcess server(QStringLiteral(DEVSERVER_BINARY));
    if (server.url().isEmpty())
        return 1;
    const QString serverUrl = server.url();

    std::printf("vesk-chat start-up, renderer %s (QT_QPA_PLATFORM=%s), %d runs of each after one untimed "
                "start, the baseline started after every one; times in ms from just before the process is "
                "started\n",
        bench::rendererName(renderer), qgetenv("QT_QPA_PLATFORM").constData(), runs);
    // Other work on the machine inflates every wall-clock figure; the CPU times are steadier.
    bench::printLoadAverage("before");

    // Nothing stored yet in this keyring session: the splash screen hands over to login.
    std::vector<double> loginBaseline;
    std::optional<std::vector<Run>> login;
    if (!conversationOnly) {
        login = series(u"/login"_s, {}, serverUrl, runs, loginBaseline);
        if (!login)
            return 1;
    }

    // A sign-in with the demo account's launch token stores the session (keyring + settings);
    // the timed starts then get no token, so "/home" can only come from the stored session.
    if (!runApp(u"/home"_s, {u"--sso-token=vesk-demo-sso"_s}, serverUrl)) {
        std::fprintf(stderr, "the sign-in that stores the session failed\n");
        return 1;
    }
    std::vector<double> homeBaseline;
    std::optional<std::vector<Run>> home;
    if (!conversationOnly) {
        home = series(u"/home"_s, {}, serverUrl, runs, homeBaseline);
        if (!home)
            return 1;
    }

    const std::optional<QString> conversationId = conversationNamed(serverUrl, kConversationName);
    if (!conversationId) {
        std::fprintf(stderr, "the server has no conversation \"%s\" for the demo account\n",
            qPrintable(kConversationName));
        return 1;
    }
    std::vector<double> openBaseline;
    const auto opened =
        series(u"/home"_s, {u"--open-conversation="_s + *conversationId}, serverUrl, runs, openBaseline);
    if (!opened)
        return 1;

    std::printf("\nbaseline: a bare Qt Quick Controls window with a login-sized form and no transition, "
                "started after every start of the app; ratios are of medians\n");
    if (login)
        printSeries("no stored session (splash, then login)", "login", *login, loginBaseline, false);
    if (home)
        printSeries("stored session (splash, then home)", "home", *home, homeBaseline, false);
    const QString openTitle =
        u"stored session, --open-conversation=%1 (\"%2\")"_s.arg(*conversationId, kConversationName);
    printSeries(qPrintable(openTitle), "home", *opened, openBaseline, true);
    bench::printLoadAverage("after");

    std::printf("\ngoals (medians):\n");
    if (login) {
        const double ratio = figures(column(*login, u"route-settled"_s)).median /
            std::max(1e-9, figures(loginBaseline).median);
        std::printf("  login fully drawn <= %.0fx the baseline's fully drawn frame -> %.2fx (%s)\n",
            kLoginGoalRatio, ratio, ratio <= kLoginGoalRatio ? "met" : "not met");
    }
    if (home) {
        const double homeDrawn = figures(column(*home, u"route-settled"_s)).median;
        const double homePeak = figures(column(*home, u"peak-mb"_s)).median;
        std::printf("  home fully drawn from a stored session <= %.0f ms -> %.1f ms (%s)\n", kHomeGoalMs,
            homeDrawn, homeDrawn <= kHomeGoalMs ? "met" : "not met");
        std::printf("  peak memory at home <= %.0f MB -> %.1f MB (%s)\n", kMemoryGoalMb, homePeak,
            homePeak <= kMemoryGoalMb ? "met" : "not met");
    }
    const Figures conversation = figures(column(*opened, u"conversation-drawn"_s));
    std::printf("  start to the open conversation fully drawn <= %.0f ms p50 -> p50 %.1f ms, p95 %.1f ms, "
                "%.2fx the baseline (%s)\n",
        kConversationGoalMs, conversation.median, conversation.p95,
        conversation.median / std::max(1e-9, figures(openBaseline).median),
        conversation.median <= kConversationGoalMs ? "met" : "not met");
    return 0;
}
