// File and avatar uploads against the programmable server: which requests go
// out, with which bytes, what progress is reported and what every failure
// says.
#include "integration/rest/rest_fixture.h"
#include "support/fifo_guard.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

// Drives the client's upload calls through a RestFixture, whose server records every request, and
// compares what arrived with bytes the test generated itself. Most tests sign in, register answers
// for the routes, write a file into a temporary folder, turn it into an UploadSource and await
// uploadFile. Files up to 4 MiB go to one multipart route; larger ones go through init, chunk and
// complete. The answers must be registered before the upload is awaited, and the request log is
// read after it. Failures are compared as text, so the exact messages are part of what is tested.
Q_DECLARE_METATYPE(TestReply)

namespace {

// A qint64, so that expressions such as 4 * MiB + 1 have the type of the data columns. QTest
// checks the type of each value streamed into a row, which is why the plain literals in the tables
// are wrapped in qint64(...).
constexpr qint64 MiB = 1024 * 1024;
const QString kInit = u"/api/files/upload/init"_s;
const QString kChunk = u"/api/files/upload/chunk"_s;
const QString kComplete = u"/api/files/upload/complete"_s;
const QString kSingle = u"/api/files/upload"_s;
const QString kAvatar = u"/api/users/avatar"_s;
const QString kRefresh = u"/api/auth/refresh"_s;
// The size of 7 is unrelated to the files uploaded: a 10,000,000-byte upload still has to yield 7,
// which shows that the attachment is taken from the answer and not from the source.
const QByteArray kAttachment =
    R"({"id":"f1","fileName":"báo cáo.pdf","contentType":"application/pdf","url":"/files/f1","sizeBytes":7})";

// The same size and seed give the same bytes on every run, so a failing row can be repeated.
QByteArray randomBytes(qint64 size, quint32 seed = 1)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // Fills whole 32-bit words only, and the loop below adds the 0 to 3 bytes left over. For 4 MiB
    // + 1 that is 1,048,576 words and then one byte at index 4,194,304. Without the loop those
    // last bytes would stay uninitialized.
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    for (qint64 i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// A file on disk with the given contents.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // qFatal ends the program, because the QTest macros return without a value and so cannot be
    // used in a function that returns a path.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("could not write the test file");
    // The QFile is closed as the function returns, which flushes its buffer, so callers find the
    // complete file under the path.
    return path;
}

UploadSource sourceOf(const QString &path)
{
    return awaitTask(UploadSource::fromXFile(path));
}

// The first part with that name, or null when there is none. The pointer leads into
// `request.parts`, so the request must outlive it; callers keep the request or the list of
// requests in a local variable for that reason.
const ReceivedPart *partNamed(const RecordedRequest &request, const QByteArray &name)
{
    for (const ReceivedPart &part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

// Runs an upload and tells what it raised, as text: the ApiException's
// message, "read error" or "conversion error".
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The task's value is dropped, so this suits tests that care only about the outcome.
    // Exceptions of other types are not turned into text and leave the function.
    try {
        awaitTask(std::move(task));
        return u"<success>"_s;
    } catch (const ApiException &error) {
        return error.message();
    } catch (const UploadReadError &) {
        return u"read error"_s;
    } catch (const JsonConversionError &) {
        return u"conversion error"_s;
    }
}

// Chunks are answered 200; init with `initAnswer`, complete with an attachment.
void serveChunked(TestHttpServer &server, const TestReply &initAnswer)
{
    // Tests that need another answer on one of these routes register it again after this call, so
    // the order of the two matters.
    server.on("POST", kInit, initAnswer);
    server.on("POST", kChunk, TestReply::json(200, "{}"));
    server.on("POST", kComplete, TestReply::json(200, kAttachment));
}

using Progress = QList<std::pair<qint64, qint64>>;

} // namespace

// QTest runs each private slot as a test and calls it once for every row of the slot with the same
// name plus `_data`. A helper added under Q_SLOTS would therefore be run as a test too.
class TestUploads : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qRegisterMetaType<TestReply>(); }

    // Init, the chunks in order with their indices and exact bytes, one
    // progress report per chunk, then complete.
    void chunkedUpload_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QByteArray>("initAnswer");
        QTest::addColumn<QList<qint64>>("chunkSizes");

        // Two full chunks make 8,388,608 bytes, which leaves 1,611,392 for the last one.
        QTest::newRow("10 MB in 4 MiB chunks")
            << qint64(10'000'000) << QByteArray(R"({"uploadId":"up-1","chunkSize":4194304})")
            << QList<qint64> {4'194'304, 4'194'304, 1'611'392};
        // The server may send the chunk size as a JSON string. The file has 4,194,305 bytes, so
        // four chunks of 1,048,576 leave a single byte for the fifth.
        QTest::newRow("chunk size as text, one byte past the limit")
            << 4 * MiB + 1 << QByteArray(R"({"uploadId":"up-1","chunkSize":"1048576"})")
            << QList<qint64> {MiB, MiB, MiB, MiB, 1};
        QTest::newRow("exact multiple: no empty last chunk")
            << 8 * MiB << QByteArray(R"({"uploadId":"up-1","chunkSize":4194304})")
            << QList<qint64> {4 * MiB, 4 * MiB};
        // The chunk size is the largest qint64. Arithmetic that adds it to an offset or rounds the
        // chunk count up with it would overflow; the expected result is one chunk of 5 MiB.
        QTest::newRow("chunk larger than the file")
            << 5 * MiB << QByteArray(R"({"uploadId":"up-1","chunkSize":9223372036854775807})")
            << QList<qint64> {5 * MiB};
    }
    void chunkedUpload()
    {
        QFETCH(qint64, fileSize);
        QFETCH(QByteArray, initAnswer);
        QFETCH(QList<qint64>, chunkSizes);

        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        // The answer to init alone decides how the file is cut up, so each row needs only a
        // different `chunkSize` there.
        serveChunked(f.server, TestReply::json(200, initAnswer));
        QTemporaryDir dir;
        const QByteArray contents = randomBytes(fileSize);
        const UploadSource source = sourceOf(writeFile(dir, u"báo cáo.pdf"_s, contents));

        Progress progress;
        const AttachmentDto attachment =
            awaitTask(f.api->uploadFile(u"c-7"_s, source, [&](qint64 sent, qint64 total) {
                progress.append({sent, total});
            }));
        QCOMPARE(attachment.id, u"f1"_s);
        QCOMPARE(attachment.sizeBytes, 7);

        // The requests in order: init, every chunk, complete.
        QStringList paths;
        // The complete log is compared, not just counts per route, so a stray request such as a
        // token refresh or a repeated chunk fails the test as well.
        for (const RecordedRequest &request : f.server.requests())
            paths << request.path;
        QStringList expectedPaths {kInit};
        for (qsizetype i = 0; i < chunkSizes.size(); ++i)
            expectedPaths << kChunk;
        expectedPaths << kComplete;
        QCOMPARE(paths, expectedPaths);

        const RecordedRequest init = f.server.requestsTo("POST", kInit).first();
        // Compared as bytes: the order of the keys, the absence of spaces, the unescaped UTF-8
        // file name and the size as a plain number all count.
        QCOMPARE(init.body,
            QByteArray(
                R"({"conversationId":"c-7","fileName":"báo cáo.pdf","contentType":"application/pdf","fileSize":)" +
                QByteArray::number(fileSize) + "}"));

        const auto chunks = f.server.requestsTo("POST", kChunk);
        Progress expectedProgress;
        qint64 offset = 0;
        // The comparison of paths above has already fixed the number of chunks, and a failed
        // QCOMPARE leaves the function, so `chunkSizes[i]` stays in range.
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            const RecordedRequest &chunk = chunks[i];
            QCOMPARE(chunk.header("authorization"), QByteArray("Bearer a1"));
            QVERIFY(!chunk.multipartMalformed);
            QCOMPARE(chunk.parts.size(), 3);
            QCOMPARE(partNamed(chunk, "uploadId")->body, QByteArray("up-1"));
            // Indices start at 0 and travel as decimal text.
            QCOMPARE(partNamed(chunk, "chunkIndex")->body, QByteArray::number(i));
            const ReceivedPart *bytes = partNamed(chunk, "chunk");
            QCOMPARE(bytes->fileName, QByteArray("chunk.bin"));
            // A chunk is expected without a content type of its own; the type of the whole file
            // was already given in init.
            QCOMPARE(bytes->contentType, QByteArray());
            QCOMPARE(bytes->body.size(), chunkSizes[i]);
            QVERIFY2(bytes->body == contents.mid(offset, chunkSizes[i]), "chunk bytes differ from the file");
            // Advanced before the progress entry is added, because a report counts the bytes sent
            // including the chunk just finished. The first row expects 4,194,304, then 8,388,608,
            // then 10,000,000, each out of 10,000,000.
            offset += chunkSizes[i];
            expectedProgress.append({offset, fileSize});
        }
        // Exact equality also rules out an opening report of 0 bytes and any report in the middle
        // of a chunk.
        QCOMPARE(progress, expectedProgress);
        QCOMPARE(f.server.requestsTo("POST", kComplete).first().body, QByteArray(R"({"uploadId":"up-1"})"));
    }

    // An unusable chunk size fails before any chunk.
    void invalidChunkSize_data()
    {
        QTest::addColumn<TestReply>("initAnswer");
        QTest::newRow("zero") << TestReply::json(200, R"({"uploadId":"u","chunkSize":0})");
        QTest::newRow("negative") << TestReply::json(200, R"({"uploadId":"u","chunkSize":-4194304})");
        QTest::newRow("missing") << TestReply::json(200, R"({"uploadId":"u"})");
        QTest::newRow("null") << TestReply::json(200, R"({"uploadId":"u","chunkSize":null})");
        QTest::newRow("not a number") << TestReply::json(200, R"({"uploadId":"u","chunkSize":"big"})");
        // A successful status with an empty body has no chunk size either, and is expected to give
        // the same message as the other rows and not a conversion error.
        QTest::newRow("no body") << TestReply::empty(200);
    }
    void invalidChunkSize()
    {
        QFETCH(TestReply, initAnswer);
        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        serveChunked(f.server, initAnswer);
        QTemporaryDir dir;
        // One byte above the single-request limit, the smallest file that goes through init at
        // all.
        const UploadSource source = sourceOf(writeFile(dir, u"big.bin"_s, randomBytes(4 * MiB + 1)));

        QCOMPARE(
            failureOf(f.api->uploadFile(u"c1"_s, source)), u"Lỗi tải file lên (chunkSize không hợp lệ)"_s);
        // Exactly one init: an unusable answer is not asked for a second time.
        QCOMPARE(f.server.count("POST", kInit), 1);
        QCOMPARE(f.server.count("POST", kChunk), 0);
        QCOMPARE(f.server.count("POST", kComplete), 0);
    }

    // The second chunk fails: its failure text is raised and complete is
    // never called.
    void failedChunkStopsUpload_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        // The message depends on how the chunk fails. A JSON error gives the fallback text with
        // the status code and does not show "disk"; a plain-text body is shown as it is; a dropped
        // connection gives the fallback without a code; a refused connection gives the network
        // text.
        QTest::newRow("server error") << u"500"_s << u"Lỗi tải file lên (mã 500)"_s;
        QTest::newRow("plain-text refusal") << u"text"_s << u"Dung lượng vượt giới hạn"_s;
        QTest::newRow("connection dropped") << u"drop"_s << u"Lỗi tải file lên"_s;
        QTest::newRow("server gone") << u"gone"_s << u"Không thể kết nối máy chủ, vui lòng kiểm tra mạng"_s;
    }
    void failedChunkStopsUpload()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        serveChunked(f.server, TestReply::json(200, R"({"uploadId":"u","chunkSize":1048576})"));
        TestHttpServer &server = f.server;
        // Takes the place of the 200 that serveChunked registered for chunks. The first chunk
        // still succeeds, so the failure comes in the middle of an upload that has begun.
        f.server.on("POST", kChunk, [&](const RecordedRequest &request) {
            const QByteArray index = partNamed(request, "chunkIndex")->body;
            if (index == "0") {
                TestReply ok = TestReply::json(200, "{}");
                if (failure == u"gone"_s) {
                    // Stop listening and end this connection after the
                    // answer: the next chunk finds nobody there.
                    for (QTcpServer *listener : server.servers())
                        listener->close();
                    // Closing a listener leaves accepted connections open. Without this header the
                    // client could send the next chunk over the same connection, and it would then
                    // be answered as a dropped one instead of finding no server.
                    ok.headers.append({QByteArray("Connection"), QByteArray("close")});
                }
                return ok;
            }
            if (failure == u"500"_s)
                return TestReply::json(500, R"({"error":"disk"})");
            if (failure == u"text"_s)
                return TestReply::text(413, "Dung lượng vượt giới hạn");
            return TestReply::dropped();
        });
        QTemporaryDir dir;
        // In chunks of 1 MiB this file needs five, so three are still unsent when the second
        // fails. The indices 0 to 4 have one digit each, which the comparison of indices as text
        // at the end relies on.
        const UploadSource source = sourceOf(writeFile(dir, u"big.bin"_s, randomBytes(4 * MiB + 5)));
        Progress progress;
        QCOMPARE(failureOf(f.api->uploadFile(u"c1"_s, source,
                     [&](qint64 sent, qint64 total) {
                         progress.append({sent, total});
                     })),
            message);
        // Only the first chunk is reported, as 1,048,576 of 4,194,309. The parentheses keep the
        // macro from taking the commas inside the braces as separators between its arguments.
        QCOMPARE(progress, (Progress {{MiB, 4 * MiB + 5}}));
        QCOMPARE(f.server.count("POST", kComplete), 0);
        // Nothing after the failed chunk (the network stack itself may send
        // a request again whose connection was dropped).
        for (const RecordedRequest &chunk : f.server.requestsTo("POST", kChunk))
            QVERIFY(partNamed(chunk, "chunkIndex")->body <= "1");
    }

    // Up to 4 MiB inclusive one multipart request; one byte more goes in
    // chunks. The part's type comes from the extension.
    void singleRequestLimit_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("chunked");
        QTest::newRow("exactly 4 MiB") << 4 * MiB << u"ảnh.png"_s << QByteArray("image/png") << false;
        QTest::newRow("unknown extension")
            << qint64(1000) << u"dữ liệu.vesk-nope"_s << QByteArray("application/octet-stream") << false;
        // An empty file still goes out as one request, with a `file` part that has no bytes.
        QTest::newRow("empty file") << qint64(0) << u"rỗng.txt"_s << QByteArray("text/plain") << false;
        QTest::newRow("one byte more") << 4 * MiB + 1 << u"ảnh.png"_s << QByteArray("image/png") << true;
    }
    void singleRequestLimit()
    {
        QFETCH(qint64, fileSize);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, chunked);

        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        serveChunked(f.server, TestReply::json(200, R"({"uploadId":"u","chunkSize":4194304})"));
        // Both ways are served in every row, so a wrong choice of route shows in the request
        // counts below and not as an error from an unserved path.
        f.server.on("POST", kSingle, TestReply::json(200, kAttachment));
        QTemporaryDir dir;
        const QByteArray contents = randomBytes(fileSize);
        const UploadSource source = sourceOf(writeFile(dir, fileName, contents));
        QCOMPARE(source.fileName(), fileName);
        QCOMPARE(source.fileSize(), fileSize);

        Progress progress;
        const AttachmentDto attachment =
            awaitTask(f.api->uploadFile(u"c-9"_s, source, [&](qint64 sent, qint64 total) {
                progress.append({sent, total});
            }));
        QCOMPARE(attachment.id, u"f1"_s);
        QCOMPARE(f.server.count("POST", kSingle), chunked ? 0 : 1);
        QCOMPARE(f.server.count("POST", kInit), chunked ? 1 : 0);
        if (chunked) {
            QCOMPARE(jsonText(f.server.requestsTo("POST", kInit).first().body, "contentType"),
                QString::fromLatin1(contentType));
            // The checks below read the single request, which does not exist for a chunked upload.
            return;
        }
        const RecordedRequest upload = f.server.requestsTo("POST", kSingle).first();
        QVERIFY(!upload.multipartMalformed);
        QCOMPARE(upload.parts.size(), 2);
        QCOMPARE(partNamed(upload, "conversationId")->body, QByteArray("c-9"));
        const ReceivedPart *file = partNamed(upload, "file");
        QCOMPARE(QString::fromUtf8(file->fileName), fileName);
        QCOMPARE(file->contentType, contentType);
        QVERIFY2(file->body == contents, "the uploaded bytes differ from the file");
        // Progress counts the request body and ends with all of it.
        QVERIFY(!progress.isEmpty());
        // Here the numbers count the whole HTTP body, including the part headers and boundaries,
        // so the total is larger than the file. Chunked uploads report bytes of the file instead.
        QCOMPARE(progress.last(), (std::pair<qint64, qint64>(upload.body.size(), upload.body.size())));
    }

    // A 401 on an upload request: one refresh, then the same request again,
    // byte for byte, its file read again.
    void unauthorizedUploadRetried_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<QString>("path");
        QTest::newRow("single request") << qint64(300'000) << kSingle;
        // With a chunk size of 3,000,000 the 4,194,404 bytes make two chunks, the second of
        // 1,194,404.
        QTest::newRow("chunk") << 4 * MiB + 100 << kChunk;
    }
    void unauthorizedUploadRetried()
    {
        QFETCH(qint64, fileSize);
        QFETCH(QString, path);
        RestFixture f;
        f.signIn(u"old"_s, u"r1"_s);
        serveChunked(f.server, TestReply::json(200, R"({"uploadId":"u","chunkSize":3000000})"));
        f.server.on("POST", kSingle, TestReply::json(200, kAttachment));
        // The client must take the new access token from this answer, since the handler below
        // accepts nothing but "Bearer new".
        f.server.on("POST", kRefresh, TestReply::json(200, R"({"accessToken":"new","refreshToken":"r2"})"));
        const TestReply accepted =
            path == kChunk ? TestReply::json(200, "{}") : TestReply::json(200, kAttachment);
        // Only the route under test checks the token. In the chunk row init therefore succeeds
        // with the old token, and the first 401 comes on the first chunk.
        f.server.on("POST", path, [&](const RecordedRequest &request) {
            return request.header("authorization") == "Bearer new" ? accepted : TestReply::empty(401);
        });
        QTemporaryDir dir;
        const QByteArray contents = randomBytes(fileSize, 3);
        const UploadSource source = sourceOf(writeFile(dir, u"hợp đồng.docx"_s, contents));

        QCOMPARE(awaitTask(f.api->uploadFile(u"c1"_s, source)).id, u"f1"_s);
        // The second chunk must already carry the new token; with the old one it would be refused
        // and lead to a second refresh.
        QCOMPARE(f.server.count("POST", kRefresh), 1);
        const auto sent = f.server.requestsTo("POST", path);
        QCOMPARE(sent.size(), path == kChunk ? 3 : 2); // first chunk twice, then the second
        QCOMPARE(sent[0].header("authorization"), QByteArray("Bearer old"));
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer new"));
        QVERIFY2(sent[1].body == sent[0].body, "the retried body differs");
        // The header names the multipart boundary that separates the parts of the body, so both
        // must stay the same for the repeated request to be readable.
        QCOMPARE(sent[1].header("content-type"), sent[0].header("content-type"));
        const ReceivedPart *file = partNamed(sent[1], path == kChunk ? "chunk" : "file");
        QVERIFY(file);
        // In both rows the part starts at the beginning of the file: all 300,000 bytes of it, or
        // the first 3,000,000 as chunk 0.
        QVERIFY(file->body == contents.first(file->body.size()));
    }

    // A file that cannot be read is the read error, never a crash, a hang or
    // a network error; nothing is completed.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<qint64>("fileSize");
        // The number of chunks that can still be read in full after the damage. The check at the
        // end allows one request more, for the chunk whose reading fails.
        QTest::addColumn<int>("chunksSent");
        QTest::newRow("vanished, small") << u"delete"_s << qint64(1000) << 0;
        QTest::newRow("vanished, large") << u"delete"_s << 6 * MiB << 0;
        // Of 6 MiB only 5 remain. The first chunk of 4 MiB is intact, but the second expects 2 MiB
        // and finds 1.
        QTest::newRow("shrunk, large") << u"truncate"_s << 6 * MiB << 1;
        // Opening a FIFO to read waits for a writer: it is refused unopened.
        QTest::newRow("FIFO, small") << u"fifo"_s << qint64(1000) << 0;
        QTest::newRow("FIFO, large") << u"fifo"_s << 6 * MiB << 0;
    }
    void unreadableFile()
    {
        QFETCH(QString, damage);
        QFETCH(qint64, fileSize);
        QFETCH(int, chunksSent);
        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        serveChunked(f.server, TestReply::json(200, R"({"uploadId":"u","chunkSize":4194304})"));
        f.server.on("POST", kSingle, TestReply::json(200, kAttachment));
        QTemporaryDir dir;
        const QString path = writeFile(dir, u"tệp.bin"_s, randomBytes(fileSize));
        // Made while the file is still whole, so the error has to come from reading during the
        // upload. Sources that fail when they are made are tested in unusableSource.
        const UploadSource source = sourceOf(path);
        // Stays empty in the other rows, which the check on the message below uses to tell the
        // FIFO rows apart.
        std::optional<FifoGuard> fifo;
        if (damage == u"delete"_s)
            QVERIFY(QFile::remove(path));
        else if (damage == u"fifo"_s)
            QVERIFY(fifo.emplace(path).made());
        else
            QVERIFY(QFile::resize(path, 5 * MiB)); // the second chunk comes up short

        QString message;
        try {
            // When nothing is thrown the message stays empty and the check for the file name
            // fails. An ApiException is not caught here, so a read failure reported as a network
            // error fails the test too.
            awaitTask(f.api->uploadFile(u"c1"_s, source));
        } catch (const UploadReadError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains(u"\"tệp.bin\""_s), qPrintable(message));
        if (fifo) {
            QVERIFY2(!fifo->hadToRelease(), "the read waited for someone to write into the FIFO");
            QVERIFY2(message.contains(u"Not a regular file"_s), qPrintable(message));
        }
        QCOMPARE(f.server.count("POST", kSingle), 0);
        QCOMPARE(f.server.count("POST", kComplete), 0);
        QVERIFY(f.server.count("POST", kChunk) <= chunksSent + 1);
    }

    // Uploads travel on their own sockets: a trusted certificate works, any
    // other fails with the fallback text and nothing reaches the server.
    void uploadOverTls()
    {
        const TestCertificate trusted = TestCertificate::make();
        QVERIFY2(trusted.error.isEmpty(), qPrintable(trusted.error));
        const TestCertificate stranger = TestCertificate::make();
        QVERIFY2(stranger.error.isEmpty(), qPrintable(stranger.error));
        // Only the first certificate is made a trusted root. The object is held until the end of
        // the test so that it covers both rounds of the loop.
        const TrustedTestRoot trust(trusted.certificate);

        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        const UploadSource source = UploadSource::fromBytes(u"a.txt"_s, randomBytes(100'000));
        // Each round has its own server and its own client on the fixture's signed-in session, and
        // the same source is uploaded twice, so the certificate is the only difference between
        // them.
        for (const TestCertificate *certificate : {&trusted, &stranger}) {
            TestHttpServer server;
            QVERIFY(server.listenTls(certificate->certificate, certificate->key));
            server.on("POST", kSingle, TestReply::json(200, kAttachment));
            ApiService api(f.session, server.baseUrl(u"localhost"_s));
            if (certificate == &trusted) {
                QCOMPARE(failureOf(api.uploadFile(u"c1"_s, source)), u"<success>"_s);
                // Part 1 is the file, after the conversation's id in part 0. `value` gives an
                // empty part when there are fewer, so the comparison fails instead of reading past
                // the end.
                QVERIFY(server.requestsTo("POST", kSingle).first().parts.value(1).body == source.readAll());
            } else {
                QCOMPARE(failureOf(api.uploadFile(u"c1"_s, source)), u"Lỗi tải file lên"_s);
                // The handshake fails before any HTTP is sent, so the server has no request to
                // record.
                QCOMPARE(server.count("POST", kSingle), 0);
            }
        }
    }

    // Sources that cannot be made say so at once.
    void unusableSource_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("missing file") << u"missing"_s;
        QTest::newRow("folder") << u"folder"_s;
        QTest::newRow("not a local file") << u"remote"_s;
    }
    void unusableSource()
    {
        QFETCH(QString, what);
        QTemporaryDir dir;
        auto make = [&]() -> QCoro::Task<UploadSource> {
            if (what == u"missing"_s)
                return UploadSource::fromXFile(dir.filePath(u"không có.txt"_s));
            if (what == u"folder"_s)
                return UploadSource::fromPlatformFile(QUrl::fromLocalFile(dir.path()));
            return UploadSource::fromPlatformFile(QUrl(u"https://example.org/a.txt"_s));
        };
        // Both making the task and awaiting it happen inside the macro, so it does not matter at
        // which of the two the error is thrown. An exception of another type fails the test.
        QVERIFY_THROWS_EXCEPTION(UploadReadError, awaitTask(make()));
    }

    // The avatar: one part "avatar" with the picture's name and type; the
    // answer's "avatarUrl" or nothing.
    void uploadAvatar_data()
    {
        QTest::addColumn<TestReply>("answer");
        // Holds either the returned address or the text of the error; "<absent>" marks a call that
        // succeeded without giving an address.
        QTest::addColumn<QString>("result");
        QTest::newRow("new address") << TestReply::json(200, R"({"avatarUrl":"/avatars/u1.png"})")
                                     << u"/avatars/u1.png"_s;
        QTest::newRow("no address") << TestReply::json(200, R"({"avatarUrl":null})") << u"<absent>"_s;
        // Unlike an attachment, a missing body is no error here: the picture was accepted, and
        // there is just no address to return.
        QTest::newRow("no body") << TestReply::empty(200) << u"<absent>"_s;
        QTest::newRow("refused") << TestReply::json(400, R"({"error":"x"})")
                                 << u"Lỗi cập nhật ảnh đại diện (mã 400)"_s;
        QTest::newRow("refused with text") << TestReply::text(413, "Ảnh quá lớn") << u"Ảnh quá lớn"_s;
    }
    void uploadAvatar()
    {
        QFETCH(TestReply, answer);
        QFETCH(QString, result);
        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        f.server.on("POST", kAvatar, answer);
        const QByteArray picture = randomBytes(20'000);

        QString got;
        try {
            got = awaitTask(f.api->uploadAvatar(UploadSource::fromBytes(u"chân dung.png"_s, picture)))
                      .value_or(u"<absent>"_s);
        } catch (const ApiException &error) {
            got = error.message();
        }
        QCOMPARE(got, result);
        // Checked in the refused rows as well, since the request must be the same whatever the
        // answer turns out to be.
        const RecordedRequest sent = f.server.requestsTo("POST", kAvatar).first();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer a1"));
        QCOMPARE(sent.parts.size(), 1);
        QCOMPARE(sent.parts[0].name, QByteArray("avatar"));
        QCOMPARE(QString::fromUtf8(sent.parts[0].fileName), u"chân dung.png"_s);
        QCOMPARE(sent.parts[0].contentType, QByteArray("image/png"));
        QVERIFY(sent.parts[0].body == picture);
    }

    // Answers that are not attachments, and the per-request time limits.
    void completionFailures_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<TestReply>("answer");
        QTest::addColumn<QString>("message");
        QTest::newRow("single: no body") << qint64(10) << TestReply::empty(200) << u"conversion error"_s;
        // Valid JSON, but not an object, so no attachment can be made from it.
        QTest::newRow("single: a list") << qint64(10) << TestReply::json(200, "[]") << u"conversion error"_s;
        QTest::newRow("single: too slow to answer")
            << qint64(10) << TestReply::hanging() << u"Máy chủ phản hồi quá lâu, vui lòng thử lại"_s;
        // The file is one byte above the limit, so the same kind of answer is met at the complete
        // request, after init and both chunks have succeeded.
        QTest::newRow("complete: no body") << 4 * MiB + 1 << TestReply::empty(200) << u"conversion error"_s;
        QTest::newRow("complete: too slow to answer")
            << 4 * MiB + 1 << TestReply::hanging() << u"Máy chủ phản hồi quá lâu, vui lòng thử lại"_s;
        QTest::newRow("complete: refused")
            << 4 * MiB + 1 << TestReply::json(404, "{}") << u"Lỗi tải file lên (mã 404)"_s;
    }
    void completionFailures()
    {
        QFETCH(qint64, fileSize);
        QFETCH(TestReply, answer);
        QFETCH(QString, message);
        RestFixture f;
        f.signIn(u"a1"_s, u"r1"_s);
        serveChunked(f.server, TestReply::json(200, R"({"uploadId":"u","chunkSize":4194304})"));
        // The answer is put on both final routes, and the size of the file decides which one is
        // reached.
        f.server.on("POST", kSingle, answer);
        f.server.on("POST", kComplete, answer);
        // Completion has its own limit for the answer; the client's default
        // would wait for minutes, so a timeout here proves the override.
        Timeouts patient;
        patient.receive = std::chrono::minutes(5);
        f.api->setTimeouts(patient);
        // Only the wait for the answer to complete is cut to 200 ms. Init and the chunks keep the
        // five minutes, so the timeout cannot come from them.
        f.api->uploadTimeouts.completeReceive = std::chrono::milliseconds(200);
        // A single request is bound by the client's receive limit.
        if (fileSize <= ApiService::kChunkedUploadThreshold) {
            // The single request has no limit of its own, so the general one has to be shortened,
            // or the hanging answer would hold the test for five minutes.
            patient.receive = std::chrono::milliseconds(200);
            f.api->setTimeouts(patient);
        }
        QTemporaryDir dir;
        const UploadSource source = sourceOf(writeFile(dir, u"x.bin"_s, randomBytes(fileSize)));
        QCOMPARE(failureOf(f.api->uploadFile(u"c1"_s, source)), message);
    }
};

// Runs the tests with a QCoreApplication: there is an event loop for the network but no GUI. The
// moc file has to be included after the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
QTEST_GUILESS_MAIN(TestUploads)
#include "tst_uploads.moc"
