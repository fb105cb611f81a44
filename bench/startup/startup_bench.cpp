// How long vesk-chat takes to come up, measured on the real executable started as a child
// process (offscreen), the way a user starts it:
//   login: from just before the process is started to the first frame showing the login screen
//          (nothing stored, so the splash screen hands over to login);
//   home:  from just before the process is started to the navigation to "/home" when a session
//          is stored, against the reference server running in its own process;
//   memory: the app's peak resident set (VmHWM) once the home screen is drawn;
//   conversation: with a stored session and --open-conversation=<id> of the demo's 300-message
//          group, from just before the process is started to the swap of the first frame that
//          shows that conversation's newest message in its message list;
//   baseline: the barest Qt Quick Controls program with a login-sized form
//          (startup_baseline), started the same way after each login run; the ratios of the
//          first frames say what the application adds to what the toolkit itself costs.
// The clock starts before QProcess::start, so fork, exec and dynamic loading are included.
// The app reports its milestones on stderr when VESK_CHAT_STARTUP_PROBE is set.
//
// Runs inside a private D-Bus session with its own keyring and throw-away HOME
// (tests/support/with-keyring), re-executing itself there, so the stored session is a real one
// in the Secret Service and QSettings, and the user's own is never touched.
//
// Usage: startup_bench [runs=50] [--conversation-only] [--trace]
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

constexpr double kLoginGoalMs = 400;
constexpr double kHomeGoalMs = 800;
constexpr double kMemoryGoalMb = 120;
constexpr double kConversationGoalMs = 400;
// The demo organisation's long group, which the conversation runs open.
const QString kConversationName = u"Phòng Phát triển phần mềm"_s;

long long nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

struct Run
{
    double firstFrameMs = 0; // whatever was drawn first (the splash screen)
    double routeMs = 0; // navigation to the route
    double routeFrameMs = 0; // first frame after it
    double settledMs = 0; // first frame after the page transition
    double peakMb = 0;
    double cpuMs = 0; // the app's CPU time (all threads) up to the settled frame
    double conversationMs = 0; // the open conversation's newest messages drawn (when asked for)
};

// Starts the app once and reads its probe lines. Fails loudly on anything unexpected.
std::optional<Run> runApp(const QString &route, const QStringList &arguments, const QString &serverUrl)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"VESK_CHAT_SERVER_URL"_s, serverUrl);
    env.insert(u"VESK_CHAT_STARTUP_PROBE"_s, route);
    env.remove(u"CHAT_SSO_TOKEN"_s);
    env.remove(u"VESK_CHAT_SCREENSHOT"_s);
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::SeparateChannels);
    const long long start = nowMicros();
    app.start(QStringLiteral(VESK_CHAT_BINARY), arguments);
    if (!app.waitForFinished(60'000)) {
        std::fprintf(stderr, "vesk-chat did not finish within 60 s\n");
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
    QHash<QString, double> at;
    double peakKb = -1;
    double cpuMs = -1;
    static const QRegularExpression line(
        u"^vesk-startup (\\S+) (\\d+)"_s, QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(err); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == u"peak-rss-kb"_s)
            peakKb = m.captured(2).toDouble();
        else if (m.captured(1) == u"cpu-ms"_s)
            cpuMs = m.captured(2).toDouble();
        else if (!at.contains(m.captured(1)))
            at.insert(m.captured(1), double(m.captured(2).toLongLong() - start) / 1000.0);
    }
    QList<const char *> events {"first-frame", "route", "route-frame", "route-settled"};
    const bool opens = std::any_of(arguments.cbegin(), arguments.cend(),
        [](const QString &a) { return a.startsWith(u"--open-conversation="_s); });
    if (opens)
        events.append("conversation-frame");
    for (const char *event : std::as_const(events)) {
        if (!at.contains(QString::fromLatin1(event)) || peakKb < 0) {
            std::fprintf(stderr, "vesk-chat did not report %s:\n%s\n", event, qPrintable(err));
            return std::nullopt;
        }
    }
    return Run {at[u"first-frame"_s], at[u"route"_s], at[u"route-frame"_s], at[u"route-settled"_s],
        peakKb * 1024.0 / 1e6, cpuMs, at.value(u"conversation-frame"_s)};
}

// Starts the baseline program once; the time from just before the start to
// its first frame.
std::optional<double> runBaseline()
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    app.setProcessEnvironment(env);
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

// `baseline`, when given, gets one start of the baseline program after each
// start of the app, so that both meet the same machine.
std::optional<std::vector<Run>> series(const QString &route, const QStringList &arguments,
    const QString &serverUrl, int runs, std::vector<double> *baseline = nullptr)
{
    // One untimed start first, so every timed start finds the files in the page cache.
    if (!runApp(route, arguments, serverUrl) || (baseline && !runBaseline()))
        return std::nullopt;
    std::vector<Run> result;
    for (int i = 0; i < runs; ++i) {
        const auto run = runApp(route, arguments, serverUrl);
        if (!run)
            return std::nullopt;
        result.push_back(*run);
        if (baseline) {
            const auto floor = runBaseline();
            if (!floor)
                return std::nullopt;
            baseline->push_back(*floor);
        }
    }
    return result;
}

template<typename F>
std::vector<double> column(const std::vector<Run> &runs, F field)
{
    std::vector<double> values;
    for (const Run &r : runs)
        values.push_back(field(r));
    return values;
}

bool verdict(const char *what, double median, double goal, const char *unit)
{
    const bool pass = median < goal;
    std::printf(
        "  %-34s %7.1f %s  goal < %.0f %s  %s\n", what, median, unit, goal, unit, pass ? "PASS" : "FAIL");
    return pass;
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
    // A private keyring session first: the stored session lives in the Secret Service.
    if (qgetenv("VESK_IN_KEYRING_SESSION") != "1") {
        std::vector<char *> args {const_cast<char *>(WITH_KEYRING_SCRIPT)};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(WITH_KEYRING_SCRIPT, args.data());
        std::perror("could not start " WITH_KEYRING_SCRIPT);
        return 1;
    }
    QCoreApplication application(argc, argv);
    int runs = 50;
    bool conversationOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--conversation-only")
            conversationOnly = true;
        else if (QByteArray(argv[i]) == "--trace")
            g_trace = true;
        else
            runs = std::max(1, QByteArray(argv[i]).toInt());
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(
        QStringLiteral(DEVSERVER_BINARY), {u"--demo"_s, u"--bind"_s, u"127.0.0.1"_s, u"--port"_s, u"0"_s});
    QString serverUrl;
    while (serverUrl.isEmpty() && server.waitForReadyRead(10'000)) {
        while (server.canReadLine()) {
            const QString l = QString::fromUtf8(server.readLine()).trimmed();
            if (l.startsWith(u"listening "_s))
                serverUrl = l.mid(10);
        }
    }
    if (serverUrl.isEmpty()) {
        std::fprintf(stderr, "vesk-devserver did not start\n");
        return 1;
    }
    const auto stopServer = qScopeGuard([&] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });

    std::printf("vesk-chat start-up, offscreen, %d runs each after one untimed start; times in ms from just "
                "before the process is started\n",
        runs);
    // Other work on the machine inflates every wall-clock figure; the CPU times are steadier.
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average before: %s (%d CPUs)\n", loadavg.readLine().trimmed().constData(),
            QThread::idealThreadCount());

    // Nothing stored yet in this keyring session: the splash screen hands over to login.
    std::vector<double> baseline;
    std::optional<std::vector<Run>> login;
    if (!conversationOnly) {
        login = series(u"/login"_s, {}, serverUrl, runs, &baseline);
        if (!login)
            return 1;
    }

    // A sign-in with the demo account's launch token stores the session (keyring + settings);
    // the timed starts then get no token, so "/home" can only come from the stored session.
    if (!runApp(u"/home"_s, {u"--sso-token=vesk-demo-sso"_s}, serverUrl)) {
        std::fprintf(stderr, "the sign-in that stores the session failed\n");
        return 1;
    }
    std::optional<std::vector<Run>> home;
    if (!conversationOnly) {
        home = series(u"/home"_s, {}, serverUrl, runs);
        if (!home)
            return 1;
    }

    const std::optional<QString> conversationId = conversationNamed(serverUrl, kConversationName);
    if (!conversationId) {
        std::fprintf(stderr, "the server has no conversation \"%s\" for the demo account\n",
            qPrintable(kConversationName));
        return 1;
    }
    const auto opened = series(u"/home"_s, {u"--open-conversation="_s + *conversationId}, serverUrl, runs);
    if (!opened)
        return 1;

    if (login && home) {
        std::printf("\nno stored session (splash, then login):\n");
        printRow("first frame (splash)", column(*login, [](const Run &r) { return r.firstFrameMs; }), "ms");
        printRow("navigation to /login", column(*login, [](const Run &r) { return r.routeMs; }), "ms");
        printRow("first frame of login", column(*login, [](const Run &r) { return r.routeFrameMs; }), "ms");
        printRow(
            "login drawn, transition over", column(*login, [](const Run &r) { return r.settledMs; }), "ms");
        printRow("app CPU time until then", column(*login, [](const Run &r) { return r.cpuMs; }), "ms");
        printRow("peak memory (VmHWM)", column(*login, [](const Run &r) { return r.peakMb; }), "MB");
        std::printf("\nbaseline (bare Qt Quick Controls window with a login-sized form), started after each "
                    "login run:\n");
        printRow("first frame", baseline, "ms");
        const double floor = figures(baseline).median;
        const double splashFrame =
            figures(column(*login, [](const Run &r) { return r.firstFrameMs; })).median;
        const double loginFrameMedian =
            figures(column(*login, [](const Run &r) { return r.routeFrameMs; })).median;
        std::printf("  ratio of medians, vesk-chat / baseline: first frame (splash) %.2fx, first frame of "
                    "login %.2fx\n",
            splashFrame / std::max(1e-9, floor), loginFrameMedian / std::max(1e-9, floor));
        std::printf("\nstored session (splash, then home):\n");
        printRow("first frame (splash)", column(*home, [](const Run &r) { return r.firstFrameMs; }), "ms");
        printRow("navigation to /home", column(*home, [](const Run &r) { return r.routeMs; }), "ms");
        printRow("first frame of home", column(*home, [](const Run &r) { return r.routeFrameMs; }), "ms");
        printRow(
            "home drawn, transition over", column(*home, [](const Run &r) { return r.settledMs; }), "ms");
        printRow("app CPU time until then", column(*home, [](const Run &r) { return r.cpuMs; }), "ms");
        printRow("peak memory (VmHWM)", column(*home, [](const Run &r) { return r.peakMb; }), "MB");
    }
    std::printf("\nstored session, --open-conversation=%s (\"%s\"):\n", qPrintable(*conversationId),
        qPrintable(kConversationName));
    printRow("navigation to /home", column(*opened, [](const Run &r) { return r.routeMs; }), "ms");
    printRow("first frame of home", column(*opened, [](const Run &r) { return r.routeFrameMs; }), "ms");
    printRow("newest messages drawn", column(*opened, [](const Run &r) { return r.conversationMs; }), "ms");
    printRow("app CPU time until then", column(*opened, [](const Run &r) { return r.cpuMs; }), "ms");
    if (QFile loadavg(u"/proc/loadavg"_s); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average after: %s\n", loadavg.readLine().trimmed().constData());

    std::printf("\ngoals (medians):\n");
    if (login && home) {
        const double loginFrame = figures(column(*login, [](const Run &r) { return r.routeFrameMs; })).median;
        const double homeRoute = figures(column(*home, [](const Run &r) { return r.routeMs; })).median;
        const double homePeak = figures(column(*home, [](const Run &r) { return r.peakMb; })).median;
        verdict("first frame of login", loginFrame, kLoginGoalMs, "ms");
        verdict("home with a stored session", homeRoute, kHomeGoalMs, "ms");
        verdict("peak memory at home", homePeak, kMemoryGoalMb, "MB");
    }
    const Figures conversation = figures(column(*opened, [](const Run &r) { return r.conversationMs; }));
    std::printf("  start to conversation: p50 %.1f ms, p95 %.1f ms\n", conversation.median, conversation.p95);
    verdict("start to the open conversation", conversation.median, kConversationGoalMs, "ms");
    return 0;
}
