// Uploads a 1 GiB file through the client's chunked path and the same file
// with `curl -F` to one loopback sink, in the same run, and prints the
// throughput of both, their ratio and the client's peak memory growth.
// Figures only: nothing here passes or fails on timing.
//
//   bench_upload [--size-mib N] [--rounds N] [--random]
#include "services/api_service.h"
#include "upload_sink.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <boost/json/serialize.hpp>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 where there is none.
qint64 statusKiB(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole field name. For "VmHWM", a line "VmHWM:   5124 kB"
    // loses its first 6 characters, is trimmed to "5124 kB" and gives 5124.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sparse by default: both uploaders then read from the page cache and the
// figures measure the upload path, not the disk.
bool makeFile(QTemporaryFile &file, qint64 size, bool random)
{
    file.setFileTemplate(QDir::tempPath() + u"/vesk-bench-upload-XXXXXX.bin"_s);
    if (!file.open())
        return false;
    // Resizing sets the length without writing data; the unwritten range reads back as zeros.
    if (!random)
        return file.resize(size);
    // The block may start uninitialized because fillRange overwrites all of it before each write.
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so runs stay comparable.
    QRandomGenerator generator(42);
    for (qint64 written = 0; written < size;) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // The last write is cut to what remains: a 6 MiB file is written as 4 MiB, then 2 MiB.
        const qint64 n = std::min<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    // QFile buffers writes, so a late write error can first show here; flushing also lets readers
    // that open the file by name see its full length.
    return file.flush();
}

// The result of one upload by either uploader. An empty error means success; seconds stays 0 when
// curl could not be started.
struct Outcome
{
    double seconds = 0;
    QString error;
};

// The references must outlive the coroutine; callers ensure this by blocking in QCoro::waitFor
// while their locals are in scope. Exceptions end as text in the outcome, so callers test error
// instead of catching.
QCoro::Task<> uploadInto(ApiService &api, UploadSource source, Outcome &outcome, qint64 &progressCalls)
{
    QElapsedTimer timer;
    timer.start();
    try {
        co_await api.uploadFile(u"c1"_s, std::move(source), [&](qint64, qint64) { ++progressCalls; });
    } catch (const ApiException &error) {
        outcome.error = error.message();
    } catch (const std::exception &error) {
        outcome.error = QString::fromUtf8(error.what());
    }
    outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
}

// Blocks until curl exits. The time includes starting and ending the process, which weighs more
// the smaller the file is.
Outcome runCurl(const QString &path, quint16 port)
{
    Outcome outcome;
    QProcess curl;
    // Merging stderr into stdout lets the readAll below pick up curl's error message.
    curl.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    // -sS hides the progress meter but keeps error messages, and the response body is discarded,
    // so the merged output holds only what explains a failure.
    curl.start(u"curl"_s,
        {u"-sS"_s, u"-o"_s, u"/dev/null"_s, u"-F"_s, u"conversationId=c1"_s, u"-F"_s,
            QString(u"file=@"_s + path + u";type=application/octet-stream"_s),
            u"http://127.0.0.1:%1/api/files/upload"_s.arg(port)});
    if (!curl.waitForStarted(10'000)) {
        outcome.error = u"curl could not be started (scripts/install-deps installs it)"_s;
        return outcome;
    }
    // -1 removes the default 30-second limit, which a large or slow upload could exceed.
    curl.waitForFinished(-1);
    outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
    if (curl.exitCode() != 0)
        outcome.error = QString::fromLocal8Bit(curl.readAll()).trimmed();
    return outcome;
}

// A failed request is returned as text rather than thrown, so the remaining figures are still
// printed.
QByteArray sinkStats(ApiService &api)
{
    HttpRequest request;
    request.path = u"stats"_s;
    try {
        const HttpResponse response = QCoro::waitFor(api.plainClient()->send(request));
        return QByteArray::fromStdString(boost::json::serialize(*response.json()));
    } catch (const std::exception &error) {
        return QByteArray("unavailable: ") + error.what();
    }
}

int runSink()
{
    UploadSink sink;
    if (!sink.listen())
        return 1;
    // The parent process parses this line by position: the number must start after the five
    // characters of "PORT ".
    std::printf("PORT %u\n", unsigned(sink.port()));
    // Stdout is a pipe here and therefore fully buffered; without the flush the parent would see
    // nothing and give up after 10 seconds.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {u"sink"_s, u"Run the loopback sink (used by the bench itself)."_s},
        {u"size-mib"_s, u"File size in MiB (default 1024)."_s, u"n"_s, u"1024"_s},
        {u"rounds"_s, u"Uploads per uploader, best one reported (default 2)."_s, u"n"_s, u"2"_s},
        {u"random"_s, u"Fill the file with random bytes instead of leaving it sparse."_s},
    });
    parser.process(app);
    if (parser.isSet(u"sink"_s))
        return runSink();

    const qint64 size = parser.value(u"size-mib"_s).toLongLong() * 1024 * 1024;
    const int rounds = std::max(1, parser.value(u"rounds"_s).toInt());

    QProcess sinkProcess;
    // Only stderr is passed through to the terminal; stdout stays readable here for the port line.
    sinkProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same executable runs again as the sink. In a process of its own, the sink's memory does
    // not count in the client's VmHWM.
    sinkProcess.start(QCoreApplication::applicationFilePath(), {u"--sink"_s});
    if (!sinkProcess.waitForStarted() || !sinkProcess.waitForReadyRead(10'000)) {
        std::fprintf(stderr, "the sink did not start\n");
        return 1;
    }
    const quint16 port = quint16(sinkProcess.readLine().trimmed().mid(5).toUInt());

    QTemporaryFile file;
    if (!makeFile(file, size, parser.isSet(u"random"_s))) {
        std::fprintf(stderr, "could not make the file in %s\n", qPrintable(QDir::tempPath()));
        return 1;
    }
    // Closing keeps the file on disk and its name valid; it is deleted by remove() at the end or
    // by the destructor on an early return.
    file.close();

    // Nothing is stored: the sink takes any token.
    AppSession session;
    session.accessToken = u"bench"_s;
    ApiService api(session, QUrl(u"http://127.0.0.1:%1/"_s.arg(port)));

    // One small upload first: the network thread, the MIME database and the
    // allocator's first arenas are one-time costs, not the upload path's.
    {
        Outcome warmUp;
        qint64 calls = 0;
        QCoro::waitFor(
            uploadInto(api, UploadSource::fromBytes(u"warm.bin"_s, QByteArray(1024, 'x')), warmUp, calls));
        if (!warmUp.error.isEmpty()) {
            std::fprintf(stderr, "warm-up upload failed: %s\n", qPrintable(warmUp.error));
            return 1;
        }
    }
    // Built once; each round passes a copy, since uploadInto takes its source by value.
    const UploadSource source = QCoro::waitFor(UploadSource::fromXFile(file.fileName()));
    // Read after the warm-up, so one-time allocations are already in the baseline. VmHWM is a peak
    // that does not fall when memory is freed, so the later difference shows only growth beyond
    // this point.
    const qint64 hwmBefore = statusKiB("VmHWM");
    const qint64 rssBefore = statusKiB("VmRSS");

    double bestClient = 0;
    double bestCurl = 0;
    qint64 progressCalls = 0;
    for (int round = 1; round <= rounds; ++round) {
        Outcome client;
        // Reset each round, so the printed count belongs to the last round alone.
        progressCalls = 0;
        // Waiting here keeps the two uploaders from overlapping: curl starts only once the client
        // is done.
        QCoro::waitFor(uploadInto(api, source, client, progressCalls));
        if (!client.error.isEmpty()) {
            std::fprintf(stderr, "client upload failed: %s\n", qPrintable(client.error));
            return 1;
        }
        const Outcome curl = runCurl(file.fileName(), port);
        if (!curl.error.isEmpty()) {
            std::fprintf(stderr, "curl upload failed: %s\n", qPrintable(curl.error));
            return 1;
        }
        const double mib = double(size) / (1024.0 * 1024.0);
        std::printf("round %d: client %.2f s (%.0f MiB/s), curl %.2f s (%.0f MiB/s)\n", round, client.seconds,
            mib / client.seconds, curl.seconds, mib / curl.seconds);
        // 0 stands for no round yet; without that case the minimum would stay 0. Rounds of 2.0 s
        // and 1.8 s give 1.8.
        bestClient = bestClient == 0 ? client.seconds : std::min(bestClient, client.seconds);
        bestCurl = bestCurl == 0 ? curl.seconds : std::min(bestCurl, curl.seconds);
    }
    const qint64 hwmAfter = statusKiB("VmHWM");
    const double mib = double(size) / (1024.0 * 1024.0);

    std::printf("file: %.0f MiB %s in %s\n", mib, parser.isSet(u"random"_s) ? "random" : "sparse",
        qPrintable(file.fileName()));
    // This needs the sink still running, so it comes before the kill below.
    std::printf("sink received: %s\n", sinkStats(api).constData());
    std::printf("progress reports per client upload: %lld\n", progressCalls);
    std::printf("best client: %.2f s = %.0f MiB/s\n", bestClient, mib / bestClient);
    std::printf("best curl:   %.2f s = %.0f MiB/s\n", bestCurl, mib / bestCurl);
    // Throughput is size over time and the size cancels out, so the times are swapped: curl at 2.0
    // s and the client at 2.5 s give 0.80.
    std::printf("throughput ratio client/curl: %.2f (goal >= 0.8)\n", bestCurl / bestClient);
    std::printf("client VmHWM: %lld KiB before, %lld KiB after (VmRSS before %lld KiB)\n", hwmBefore,
        hwmAfter, rssBefore);
    std::printf(
        "client peak memory growth: %.1f MiB (goal < 32 MiB)\n", double(hwmAfter - hwmBefore) / 1024.0);

    // The sink's event loop has no exit of its own, so it is ended from here.
    sinkProcess.kill();
    sinkProcess.waitForFinished();
    file.remove();
    return 0;
}
