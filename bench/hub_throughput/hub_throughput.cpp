// How fast our hub client takes in a stream of "ReceiveMessage" events (framing, JSON parsing,
// record conversion, the onMessageReceived signal), next to the official JavaScript client on the
// same stream from the same server run, and how many invocation round trips it completes.
//
// The reference server runs on a thread of its own and serialises the event once, so it is not
// what is measured; its thread's CPU time per event is printed beside each stream, to tell when
// the sender rather than the client set the pace (the machine has two cores for both).
// The process pins the local time zone as the application does at start (message times are
// converted to local time). Figures only: nothing here passes or fails on time.
//
// Usage: hub_throughput [events=200000] [round trips=5000]
#include "dev_server.h"
#include "platform/local_time_zone.h"
#include "services/signalr_service.h"
#include "session.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// CPU time used by the calling thread alone, so it must run on the thread being measured. Only the
// difference between two readings from the same thread means anything.
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The reference server and the objects it needs, all living on their own thread.
class ServerThread
{
public:
    // Builds the server on its own thread, so that the Qt objects it creates belong there. run()
    // blocks, so `server` is set and its accounts exist when the constructor returns.
    ServerThread()
    {
        // Must come before the first run(): a blocking call to an object of the calling thread
        // would deadlock.
        m_anchor->moveToThread(&m_thread);
        m_thread.start();
        run([this] {
            devserver::DevServerOptions options;
            options.port = 0;
            options.passwordIterations = 1000;
            options.testHooks = true;
            server = new devserver::DevServer(options);
            QString error;
            // A return of 0 means the server could not start; qFatal then ends the process, so
            // later code can rely on a running server.
            if (server->start(&error) == 0)
                qFatal("devserver: %s", qPrintable(error));
            for (const QString &name : {u"native"_s, u"javascript"_s})
                server->createUser(name, u"bench-pw"_s, u"Người đo %1"_s.arg(name));
        });
    }
    ~ServerThread()
    {
        // The server is deleted on the thread it was made on, and before quit(), since a call
        // queued after the event loop has ended would never run and this one would block forever.
        run([this] { delete server; });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs `work` on the server's thread and waits for it.
    void run(const std::function<void()> &work)
    {
        // Must not be called from the server's thread, where it would wait for itself. As the
        // caller is blocked until `work` ends, `work` may capture local variables by reference.
        QMetaObject::invokeMethod(m_anchor.get(), work, Qt::BlockingQueuedConnection);
    }
    // Starts `work` on the server's thread without waiting.
    void post(const std::function<void()> &work)
    {
        // `work` runs later, so what it captures by reference must still exist then; the callers
        // copy the arguments and refer only to this object.
        QMetaObject::invokeMethod(m_anchor.get(), work, Qt::QueuedConnection);
    }

    // CPU time the server's thread has used so far: the sender's cost per
    // event, to see whether the stream was limited by the server.
    double cpuSeconds()
    {
        // The clock belongs to the thread that reads it, hence the detour through run(). The call
        // also queues behind work posted earlier, so a reading after post() is taken once that
        // work has returned.
        double seconds = 0;
        run([&seconds] { seconds = threadCpuSeconds(); });
        return seconds;
    }

    // Created and deleted on m_thread; null until the constructor's first run().
    devserver::DevServer *server = nullptr;

private:
    QThread m_thread;
    // Receives the queued calls: Qt runs them on the thread this object lives on.
    std::unique_ptr<QObject> m_anchor = std::make_unique<QObject>();
};

struct SignedIn
{
    QString accessToken;
    qint64 userId = 0;
};

// Signs in over HTTP, holding the caller in a local event loop until the reply has finished. The
// user id arrives as a string and is converted; a failed sign-in gives an empty token and id 0.
SignedIn signIn(const QString &baseUrl, const QString &username)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString(baseUrl + u"api/auth/login"_s)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    const QJsonObject body {{u"username"_s, username}, {u"password"_s, u"bench-pw"_s}};
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // Can be deleted directly: the local loop has returned, so no signal of the reply is being
    // handled.
    delete reply;
    return {answer.value(u"accessToken"_s).toString(), answer.value(u"userId"_s).toString().toLongLong()};
}

// A message as the server sends it in a busy group: a sentence or two of Vietnamese, two reaction
// summaries and a quoted reply.
QJsonArray realisticMessage(const QString &baseUrl)
{
    const QJsonObject message {
        {u"id"_s, u"918273"_s},
        {u"conversationId"_s, u"4521"_s},
        {u"senderId"_s, u"1043"_s},
        {u"senderName"_s, u"Nguyễn Thị Bích Ngọc"_s},
        {u"senderAvatarUrl"_s, QString(baseUrl + u"files/3f9a1c07d24be88a61f0c2b7e95d4a13c2e8"_s)},
        {u"content"_s,
            u"Chào cả nhà, em gửi lại lịch họp tuần sau: thứ Ba 9 giờ họp giao ban, thứ Năm 14 giờ rà "
            "soát tiến độ dự án. Mọi người xem và phản hồi giúp em trước chiều mai nhé!"_s},
        {u"type"_s, 0},
        {u"sentAt"_s, u"2025-03-14T08:21:45.123Z"_s},
        {u"isEdited"_s, false},
        {u"isDeleted"_s, false},
        {u"attachment"_s, QJsonValue::Null},
        {u"reactions"_s,
            QJsonArray {QJsonObject {{u"emoji"_s, u"👍"_s}, {u"count"_s, 3}, {u"hasReacted"_s, false}},
                QJsonObject {{u"emoji"_s, u"❤️"_s}, {u"count"_s, 1}, {u"hasReacted"_s, true}}}},
        {u"replyToMessageId"_s, u"918270"_s},
        {u"replyToSenderName"_s, u"Trần Văn Bình"_s},
        {u"replyToContent"_s, u"Lịch họp tuần sau thế nào em?"_s},
    };
    // The array is the event's argument list, with the message as its single argument.
    return {message};
}

// The result of one stream, for either client. A stream that broke off has `received` below the
// requested count, and its other figures can't be used as rates.
struct StreamFigures
{
    // From the first event's arrival to the last one's, so connecting and start-up don't count.
    double firstToLastSeconds = 0;
    double cpuSeconds = 0;
    // CPU time of the server's thread, read before the push is queued and again after the stream.
    double serverCpuSeconds = 0;
    qint64 contentChars = 0;
    int received = 0;
};

// Has the server push `events` events to one user and times them as the service's signal delivers
// them. The handler runs on this thread, so its CPU readings cover the client's work here. If the
// stream stalls, the loop ends after 120 seconds and the result keeps the smaller count.
StreamFigures measureOurs(ServerThread &server, SignalRService &service, qint64 userId,
    const QJsonArray &arguments, int events, int perMessage)
{
    StreamFigures figures;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 firstNs = 0;
    double cpuStart = 0;
    const auto connection =
        QObject::connect(&service, &SignalRService::onMessageReceived, &loop, [&](const MessageDto &message) {
            // The clocks start at the first event, after it has been parsed: for 5 events the span
            // covers the 4 that follow.
            if (figures.received == 0) {
                firstNs = clock.nsecsElapsed();
                cpuStart = threadCpuSeconds();
            }
            figures.contentChars += message.content.size();
            if (++figures.received == events) {
                figures.firstToLastSeconds = double(clock.nsecsElapsed() - firstNs) / 1e9;
                figures.cpuSeconds = threadCpuSeconds() - cpuStart;
                loop.quit();
            }
        });
    // Tied to `loop`, so the timer dies with this call and can't stop a later measurement.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    const double serverCpuStart = server.cpuSeconds();
    clock.start();
    // Posted rather than run, since a blocking call would keep this thread from reading while the
    // server sends.
    server.post([&server, userId, arguments, events, perMessage] {
        server.server->pushEventRepeated(userId, u"ReceiveMessage"_s, arguments, events, perMessage);
    });
    loop.exec();
    // The handler refers to local variables; after a timeout, late events must no longer reach it.
    QObject::disconnect(connection);
    figures.serverCpuSeconds = server.cpuSeconds() - serverCpuStart;
    return figures;
}

// Gives the same stream to the JavaScript client in a child process, which reports over standard
// output: "ready" once connected, then one line of figures. A client that fails to connect or to
// report leaves `received` at 0.
StreamFigures measureJavaScript(ServerThread &server, const QString &hubUrl, const SignedIn &user,
    const QJsonArray &arguments, int events, int perMessage)
{
    StreamFigures figures;
    QProcess node;
    // Standard output carries the protocol read below, so error text goes straight to the console.
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral(NODE_BINARY),
        {QStringLiteral(JS_CLIENT_SCRIPT), QStringLiteral(JS_MODULES_DIR), hubUrl, user.accessToken,
            QString::number(events)});
    // Waits for a complete line, as output may arrive in pieces. Gives an empty line when nothing
    // comes for 120 seconds or the process has ended.
    const auto readLine = [&node]() -> QByteArray {
        while (!node.canReadLine()) {
            if (!node.waitForReadyRead(120'000))
                return {};
        }
        return node.readLine().trimmed();
    };
    // The push must wait for this line, or events would be sent before the client is there to
    // receive them.
    if (readLine() != "ready") {
        std::fprintf(stderr,
            "the JavaScript client did not connect (is node and tests/conformance/node_modules there?)\n");
        node.kill();
        // Waiting after the kill keeps the QProcess from being destroyed while its process still
        // runs.
        node.waitForFinished();
        return figures;
    }
    const qint64 userId = user.userId;
    const double serverCpuStart = server.cpuSeconds();
    server.post([&server, userId, arguments, events, perMessage] {
        server.server->pushEventRepeated(userId, u"ReceiveMessage"_s, arguments, events, perMessage);
    });
    const QList<QByteArray> done = readLine().split(' '); // done <ms> <count> <chars> <cpu µs>
    figures.serverCpuSeconds = server.cpuSeconds() - serverCpuStart;
    node.waitForFinished(10'000);
    // An empty line splits into one part and fails this test. "done 1500 200000 30000000 1400000"
    // gives 1.5 s, 200,000 events and 1.4 s of CPU time.
    if (done.size() == 5 && done[0] == "done") {
        figures.firstToLastSeconds = done[1].toDouble() / 1e3;
        figures.received = done[2].toInt();
        figures.contentChars = done[3].toLongLong();
        figures.cpuSeconds = done[4].toDouble() / 1e6;
    }
    return figures;
}

// Shared by all coroutines of one measurement, which reach it by pointer, so it must outlive them.
// They run on one thread, so the counters need no locking.
struct RoundTrips
{
    SignalRService *service = nullptr;
    boost::json::string conversationId;
    int total = 0;
    // Counts every completed call, failed ones too; otherwise one failure would keep the loop from
    // ending.
    int finished = 0;
    int failed = 0;
    QEventLoop loop;
};

// One worker: each call waits for the answer to the one before, so the number of workers is the
// number of calls in flight.
QCoro::Task<> invokeInTurn(RoundTrips *run, int calls)
{
    for (int i = 0; i < calls; ++i) {
        // Built anew for each call, because tryInvoke is given the array by move.
        boost::json::array arguments;
        arguments.push_back(run->conversationId);
        const bool ok = co_await run->service->tryInvoke(u"MarkConversationRead"_s, std::move(arguments));
        if (!ok)
            ++run->failed;
        // True once, for the last call of all workers together.
        if (++run->finished == run->total)
            run->loop.quit();
    }
}

// `workers` coroutines each making `calls` invocations one after the other.
double roundTripsPerSecond(
    SignalRService &service, const QString &conversationId, int workers, int calls, int *failed)
{
    RoundTrips run;
    run.service = &service;
    run.conversationId = boost::json::string(conversationId.toStdString());
    run.total = workers * calls;
    QElapsedTimer clock;
    clock.start();
    std::vector<QCoro::Task<>> running;
    // A QCoro task starts when it is called and runs to its first unfinished wait, so after this
    // loop every worker has a call under way or is done.
    for (int w = 0; w < workers; ++w)
        running.push_back(invokeInTurn(&run, calls));
    // If every call ended without suspending, quit() has already been called, and a loop entered
    // now would never end.
    if (run.finished < run.total)
        run.loop.exec();
    *failed += run.failed;
    // 100 workers with 50 calls each, done in 0.5 s, give 10,000 per second. Failed calls are part
    // of the total.
    return run.total / (double(clock.nsecsElapsed()) / 1e9);
}

// A short stream gets only its count, which also keeps a zero time out of the divisions.
void printStream(const char *who, const StreamFigures &f, int events)
{
    if (f.received != events) {
        std::printf("  %-22s received %d of %d events\n", who, f.received, events);
        return;
    }
    // 200,000 events in 0.8 s are 250,000 per second; 0.6 s of CPU time is 3.00 µs per event.
    std::printf("  %-22s %9.0f events/s   %6.2f s   CPU %5.2f µs/event   (server thread %5.2f µs/event)\n",
        who, events / f.firstToLastSeconds, f.firstToLastSeconds, f.cpuSeconds * 1e6 / events,
        f.serverCpuSeconds * 1e6 / events);
}

} // namespace

// The clients take turns: ours finishes its streams and round trips and disconnects before the
// first JavaScript process starts, so they don't compete for the processor.
int main(int argc, char **argv)
{
    // As the application starts: local-time conversions of message times are
    // part of what is measured.
    platform::pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 200'000;
    const int roundTrips = argc > 2 ? std::atoi(argv[2]) : 5'000;

    ServerThread server;
    const QString baseUrl = server.server->baseUrl();
    const QString hubUrl = QString(baseUrl + u"hubs/chat"_s);
    // One account per client, since a stream is addressed to a user id.
    const SignedIn native = signIn(baseUrl, u"native"_s);
    const SignedIn javascript = signIn(baseUrl, u"javascript"_s);
    const QJsonArray arguments = realisticMessage(baseUrl);
    // The size is that of the compact JSON record plus 1 byte for the separator.
    std::printf("hub_throughput: %d \"ReceiveMessage\" events of %lld bytes each (record with separator)\n",
        events,
        qint64(QJsonDocument(QJsonObject {{u"type"_s, 1}, {u"target"_s, u"ReceiveMessage"_s},
                                 {u"arguments"_s, arguments}})
                   .toJson(QJsonDocument::Compact)
                   .size() +
            1));

    AppSession session;
    session.accessToken = native.accessToken;
    SignalRService service([]() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }, session);
    service.hubUrl = QUrl(hubUrl);
    QCoro::waitFor(service.connect());
    // Checked here because without a connection the streams would only run into their timeouts.
    if (!service.isConnected()) {
        std::fprintf(stderr, "our client did not connect\n");
        return 1;
    }

    struct Mode
    {
        const char *name;
        int perMessage;
    };
    // With 32 records per message, 200,000 events need 6,250 WebSocket messages, which shows how
    // much of the cost lies in the framing. The index of a mode is also its index in `ours` and
    // `theirs`.
    const Mode modes[] = {{"one record per WebSocket message", 1}, {"32 records per WebSocket message", 32}};
    StreamFigures ours[2];
    for (int m = 0; m < 2; ++m)
        ours[m] = measureOurs(server, service, native.userId, arguments, events, modes[m].perMessage);

    // The round trips need a conversation to mark as read. Without one they are skipped and the
    // report says so.
    const std::optional<ConversationDto> group =
        QCoro::waitFor(service.createGroup(u"Đo tốc độ"_s, {QString::number(javascript.userId)}));
    int failed = 0;
    double sequential = 0;
    double inFlight = 0;
    if (group) {
        sequential = roundTripsPerSecond(service, group->id, 1, roundTrips, &failed);
        // The calls are shared out among 100 workers with at least one each: 5,000 round trips
        // make 50 per worker, while 40 would still make 100 calls.
        inFlight = roundTripsPerSecond(service, group->id, 100, std::max(1, roundTrips / 100), &failed);
    }
    QCoro::waitFor(service.disconnect());

    StreamFigures theirs[2];
    for (int m = 0; m < 2; ++m)
        theirs[m] = measureJavaScript(server, hubUrl, javascript, arguments, events, modes[m].perMessage);

    for (int m = 0; m < 2; ++m) {
        std::printf("%s:\n", modes[m].name);
        printStream("our client", ours[m], events);
        printStream("@microsoft/signalr", theirs[m], events);
        // Only complete streams are compared. The JavaScript figure is divided by ours, so 3.0 s
        // against 1.5 s prints 2.00x, and above 1 our client is the faster.
        if (ours[m].received == events && theirs[m].received == events)
            std::printf("  ratio (ours / JavaScript): %.2fx by wall time, %.2fx by CPU time\n",
                theirs[m].firstToLastSeconds / ours[m].firstToLastSeconds,
                theirs[m].cpuSeconds / ours[m].cpuSeconds);
    }
    if (group) {
        std::printf("invocation round trips (\"MarkConversationRead\", server on its own thread):\n");
        std::printf("  sequential            %9.0f /s\n", sequential);
        std::printf("  100 in flight         %9.0f /s\n", inFlight);
        if (failed)
            std::printf("  %d calls failed\n", failed);
    } else {
        std::printf("invocation round trips: the group could not be created\n");
    }
    return 0;
}
