// A chat's composer against scripted services: sending text with or without
// a reply target, what comes back when a send fails, typing notices, files
// and their upload progress.

#include "chat_test_support.h"

#include <QSignalSpy>
#include <QTemporaryFile>

using namespace chat_test;

namespace {

// A small file on disk for the calls that take files.
struct TextFile
{
    // QTemporaryFile deletes the file when it is destroyed, so a TextFile has to live until the
    // upload has read it.
    QTemporaryFile file;
    TextFile()
    {
        // The file gets its name on opening, which url() needs. The flush puts the bytes on disk
        // for a reader that opens the path on its own.
        file.open();
        file.write("abc");
        file.flush();
    }
    QUrl url() const { return QUrl::fromLocalFile(file.fileName()); }
};

} // namespace

// Each test drives a real composer through a Fixture. hub.connected and hub.result decide how a
// send ends, a Gate holds an answer back until the test opens it, and api.upload stands in for the
// upload service.
class TestChatComposer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendMessage_data();
    void sendMessage();
    void failedSendGivesBack_data();
    void failedSendGivesBack();
    void typingNotices();
    void uploadProgressSteps();
    void sendFileFailures_data();
    void sendFileFailures();
    void uploadBusy();
};

void TestChatComposer::sendMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reply");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("accepted");
    // An empty "call" means that no SendMessage may be made; "failed" tells whether one failure is
    // reported.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("failed");

    QTest::newRow("trimmed text") << u"  chào  "_s << false << true << true << u"SendMessage c1 chào -"_s
                                  << QString() << false;
    QTest::newRow("with a reply target")
        << u"ok"_s << true << true << true << u"SendMessage c1 ok m1"_s << QString() << false;
    // Blank text is neither sent nor reported as a failure, and it stays in the composer.
    QTest::newRow("only spaces") << u"   "_s << false << true << true << QString() << u"   "_s << false;
    // The hub gets the trimmed text, but the composer gets back what was typed, spaces included.
    QTest::newRow("refused by the server: the text comes back")
        << u" chào "_s << false << true << false << u"SendMessage c1 chào -"_s << u" chào "_s << true;
    // Without a connection no call is recorded, but the user sees the same failure as for a
    // refusal.
    QTest::newRow("hub down: the text comes back")
        << u"chào"_s << false << false << false << QString() << u"chào"_s << true;
}

void TestChatComposer::sendMessage()
{
    QFETCH(QString, text);
    QFETCH(bool, reply);
    QFETCH(bool, connected);
    QFETCH(bool, accepted);
    Fixture f;
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    // The connection goes down only after settle(), so the chat opens normally and just the send
    // meets the fault.
    f.hub.connected = connected;
    f.hub.result = accepted;
    if (reply)
        chat.composer()->setReply(u"m1"_s);
    QSignalSpy failures(chat.composer(), &ChatComposer::actionFailed);

    chat.send(text);

    QFETCH(QString, call);
    QFETCH(bool, failed);
    QTRY_COMPARE(failures.size(), failed ? 1 : 0);
    // sent() picks out the recorded calls by name, so other hub calls do not disturb the
    // comparison.
    QCOMPARE(f.sent(u"SendMessage"_s), call.isEmpty() ? QStringList {} : QStringList {call});
    QTEST(chat.composer()->messageText(), "textAfter");
    // The screen clears the reply target, not the send.
    QCOMPARE(chat.composer()->hasReply(), reply);
    if (failed)
        QCOMPARE(failures[0][0].toString(), u"Không gửi được tin nhắn, vui lòng thử lại"_s);
}

void TestChatComposer::failedSendGivesBack_data()
{
    // What happens while the refused send is on its way, step by step:
    // "clear" (the screen drops the reply target after sending), "type",
    // "reply m0", "delete m1" (the server deletes the reply target).
    QTest::addColumn<bool>("withReply");
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<QString>("replyAfter");

    // The target was cleared while the send was under way, so the composer has to remember m1 from
    // the moment of sending.
    QTest::newRow("text and reply target come back")
        << true << QStringList {u"clear"_s} << u"thứ nhất"_s << u"m1"_s;
    QTest::newRow("a reply target left in place stays") << true << QStringList {} << u"thứ nhất"_s << u"m1"_s;
    QTest::newRow("no reply target, none comes back")
        << false << QStringList {} << u"thứ nhất"_s << QString();
    // Newer text wins over the failed one. The old reply target is held back too, as it would
    // otherwise attach to a different message.
    QTest::newRow("newer text: neither comes back")
        << true << QStringList {u"clear"_s, u"type"_s} << u"thứ hai"_s << QString();
    // Text and target are judged separately here: the composer text is still empty, so "thứ nhất"
    // returns, while m0 is not overwritten.
    QTest::newRow("newer reply target: it stays, the text comes back")
        << true << QStringList {u"clear"_s, u"reply m0"_s} << u"thứ nhất"_s << u"m0"_s;
    // m1 no longer exists when the send fails, so only the text is restored.
    QTest::newRow("reply target deleted meanwhile")
        << true << QStringList {u"clear"_s, u"delete m1"_s} << u"thứ nhất"_s << QString();
}

void TestChatComposer::failedSendGivesBack()
{
    QFETCH(bool, withReply);
    QFETCH(QStringList, meanwhile);
    Fixture f;
    f.history.add(0, 2);
    Chat chat(f);
    chat.settle();
    Gate gate;
    // The hub's answer waits at this gate, so every step in the loop below happens while the send
    // is still open.
    f.hub.gate = &gate;
    f.hub.result = false;
    QSignalSpy failures(chat.composer(), &ChatComposer::actionFailed);

    if (withReply)
        chat.composer()->setReply(u"m1"_s);
    chat.send(u"thứ nhất"_s);
    // The composer empties as soon as the send begins, not when the server answers. This is why a
    // failure has to give the text back.
    QCOMPARE(chat.composer()->messageText(), QString());
    for (const QString &step : std::as_const(meanwhile)) {
        if (step == u"clear"_s)
            chat.composer()->clearReply();
        else if (step == u"type"_s)
            chat.composer()->setMessageText(u"thứ hai"_s);
        else if (step == u"reply m0"_s)
            chat.composer()->setReply(u"m0"_s);
        else if (step == u"delete m1"_s)
            Q_EMIT f.hub.onMessageDeleted({u"c1"_s, u"m1"_s});
    }
    gate.open();
    QTRY_COMPARE(failures.size(), 1);
    QTEST(chat.composer()->messageText(), "textAfter");
    QTEST(chat.composer()->replyToMessageId(), "replyAfter");
    QFETCH(QString, replyAfter);
    // The quoted text has to match the id as well: for m1 it is "tin m1".
    if (!replyAfter.isEmpty())
        QCOMPARE(chat.composer()->replyToContent(), u"tin "_s + replyAfter);
}

void TestChatComposer::typingNotices()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.hub.sent.clear();
    // Does what one key press does on screen: the text changes first, then the notice is asked
    // for, since onTyping() looks at the current text.
    auto key = [&](const QString &text) {
        chat.composer()->setMessageText(text);
        chat.composer()->onTyping();
    };
    // Packs both counts into one number, starts times ten plus stops: 21 means two starts and one
    // stop.
    auto typing = [&] { return f.sent(u"StartTyping"_s).size() * 10 + f.sent(u"StopTyping"_s).size(); };

    key(QString());
    QCOMPARE(typing(), 0); // an empty composer tells nobody

    // A burst: one start; each key pushes the stop back.
    key(u"a"_s);
    QTest::qWait(250);
    key(u"ab"_s);
    QTest::qWait(250);
    // 500 ms have passed since the first key and no stop was sent, because the second key
    // restarted the wait. The second key sent no further start either.
    QCOMPARE(typing(), 10);
    // With no more keys, the stop follows by itself.
    QTRY_COMPARE(typing(), 11);

    // Sending stops at once; the next key starts again.
    key(u"abc"_s);
    QCOMPARE(typing(), 21);
    chat.composer()->sendMessage();
    // Compared without waiting: the stop must be out when sendMessage() returns, not after the
    // typing pause.
    QCOMPARE(typing(), 22);
    key(u"d"_s);
    QCOMPARE(typing(), 32);

    // Closing the chat while typing tells the others.
    chat.close();
    // The stop has to go out during close(), since no later key or pause would send it.
    QCOMPARE(typing(), 33);
    QCOMPARE(f.hub.sent.last(), u"StopTyping c1"_s);
}

void TestChatComposer::uploadProgressSteps()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    f.api.upload = [](QString, UploadSource,
                       ApiService::SendProgress progress) -> QCoro::Task<AttachmentDto> {
        // Progress is cut down to whole percents and published only when it changes. 1 and 5 of
        // 1000 stay at 0.0, 10 gives 0.01, 999 gives 0.99 and not 1.0, and 1000 gives 1.0.
        for (qint64 sent : {1, 5, 10, 999, 1000})
            progress(sent, 1000);
        progress(5, 0); // no total: ignored
        co_return AttachmentDto {u"a1"_s, u"báo cáo.pdf"_s, u"application/pdf"_s, u"/files/a1"_s, 1000};
    };
    // An empty entry stands for a change signal that came when no upload was running, which marks
    // the end of the upload.
    QList<std::optional<double>> published;
    QObject::connect(chat.composer(), &ChatComposer::uploadChanged, [&] {
        published.append(
            chat.composer()->isUploading() ? std::optional(chat.composer()->uploadProgress()) : std::nullopt);
    });

    // failureOf() gives the error text of the finished task; an empty one means that the file was
    // sent.
    QCOMPARE(failureOf(
                 chat.composer()->sendFile(UploadSource::fromBytes(u"báo cáo.pdf"_s, QByteArray(1000, 'x')))),
        QString());
    QCOMPARE(published, (QList<std::optional<double>> {0.0, 0.01, 0.99, 1.0, std::nullopt}));
    QCOMPARE(f.sent(u"NotifyFileUploaded"_s), QStringList {u"NotifyFileUploaded c1 a1"_s});
}

void TestChatComposer::sendFileFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("uploads");

    // The service's own error text reaches the user, while a failed announcement gets a general
    // one.
    QTest::newRow("upload refused") << u"upload"_s << u"Lỗi tải file lên"_s << 1;
    QTest::newRow("announcement refused") << u"announce"_s << u"Không gửi được tệp, vui lòng thử lại"_s << 1;
    // The upload count is 1 here too: the file goes up first, and the missing connection matters
    // only for the announcement.
    QTest::newRow("hub down") << u"offline"_s << u"Không gửi được tệp, vui lòng thử lại"_s << 1;
}

void TestChatComposer::sendFileFailures()
{
    QFETCH(QString, failure);
    Fixture f;
    Chat chat(f);
    chat.settle();
    // The failure kind is captured by value, so the script does not depend on a local variable of
    // the test.
    f.api.upload = [failure](QString, UploadSource, ApiService::SendProgress) -> QCoro::Task<AttachmentDto> {
        if (failure == u"upload"_s)
            throw ApiException(u"Lỗi tải file lên"_s);
        co_return AttachmentDto {u"a1"_s, u"x.txt"_s, u"text/plain"_s, u"/files/a1"_s, 3};
    };
    f.hub.result = failure != u"announce"_s;
    f.hub.connected = failure != u"offline"_s;

    QTEST(failureOf(chat.composer()->sendFile(UploadSource::fromBytes(u"x.txt"_s, "abc"))), "message");
    // The busy state must end after a failure as well, or the next file below would be refused as
    // a second upload.
    QVERIFY(!chat.composer()->isUploading());
    QTEST(f.api.calls.value(u"uploadFile"_s), "uploads");

    // Files from the screen report the same text for a toast.
    QSignalSpy failures(chat.composer(), &ChatComposer::actionFailed);
    const TextFile file;
    // sendFiles() returns no error to its caller; it emits actionFailed instead, which is why the
    // spy is needed here.
    chat.composer()->sendFiles({file.url()});
    QTRY_COMPARE(failures.size(), 1);
    QTEST(failures[0][0].toString(), "message");
}

// A second file while one uploads is refused, and nothing is uploaded for it.
void TestChatComposer::uploadBusy()
{
    Fixture f;
    Chat chat(f);
    chat.settle();
    Gate gate;
    f.api.upload = [&](QString, UploadSource, ApiService::SendProgress) -> QCoro::Task<AttachmentDto> {
        // Holds the first upload open, so that the second file surely arrives while it is running.
        co_await gate.wait();
        co_return AttachmentDto {u"a1"_s, u"x.txt"_s, u"text/plain"_s, u"/files/a1"_s, 3};
    };
    QSignalSpy failures(chat.composer(), &ChatComposer::actionFailed);
    const TextFile file;
    chat.composer()->sendFiles({file.url()});
    QTRY_VERIFY(chat.composer()->isUploading());
    chat.composer()->sendFiles({file.url()});
    // Compared without waiting: the refusal comes within the sendFiles() call itself.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), ChatComposer::kUploadBusy);
    gate.open();
    QTRY_VERIFY(!chat.composer()->isUploading());
    // The refused file left the first one alone: one upload in total, announced once after the
    // gate opened.
    QCOMPARE(f.api.calls.value(u"uploadFile"_s), 1);
    QCOMPARE(f.sent(u"NotifyFileUploaded"_s), QStringList {u"NotifyFileUploaded c1 a1"_s});
}

QTEST_GUILESS_MAIN(TestChatComposer)
#include "tst_chat_composer.moc"
