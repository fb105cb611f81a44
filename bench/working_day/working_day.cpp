// Memory over a compressed working day. What runs is the real home page
// (DesktopHomePage) in a window of its own, signed in as the demo account in
// this process: not the whole application (no Main.qml, no navigation
// between screens, no window integration), while the reference server sends
// a day's worth of events across many conversations. Every few hundred events
// the user opens another conversation, now and then the window is hidden and
// shown again. The process's resident memory and its heap in use are sampled
// as the day goes on; what counts is their growth after a warm-up, when every
// cache has had the chance to fill up to its bound: the slope of a
// least-squares line through the samples after the warm-up (one sample minus
// another would ride on the allocator's swings of several MiB), given as the
// growth it makes over the rest of the day, beside the highest sample.
//
// The server runs in a child process of its own (this program started with
// --server), so its database and files are not in the figures. It is driven
// over its standard input: "burst N" makes it send N events and answer with
// the conversation and id of the last message it sent. The client reaches it
// through a relay in that child that answers a picture with
// "Cache-Control: private, max-age=86400", as a file store in front of a
// real server does (the reference server marks every answer no-store), so
// that pictures reach the client's disk cache and its bound is exercised:
// the pool of distinct pictures is larger than that bound.
//
// Events: text messages of every length, a picture or a file in one message of
// ten (pictures from a pool of distinct images of many sizes), reactions on
// recent messages and typing notices. Half of them go to a few busy
// conversations, the rest to all alike.
//
//   working_day [--events 50000] [--conversations 50] [--switch-every 100]
//               [--hide-every 2500] [--warm-up 10000] [--sample-every 1000]
//               [--pictures 480] [--renderer software|opengl]
#include "app_context.h"
#include "bench_support.h"
#include "dev_server.h"
#include "fakes/memory_stores.h"
#include "home_page.h"
#include "platform/image_cache.h"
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
#include "widgets/message/round_image.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <unistd.h>

// The plugin is linked statically, and this reference keeps the linker from dropping it. It has to
// stand at file scope, outside the namespace below.
Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// The 26 entries are stepped through three at a time by words(). They mix single words, phrases
// with a space in them, an emoji and a link, so that text layout meets each of these.
const QStringList kWords {u"cuộc"_s, u"họp"_s, u"báo"_s, u"cáo"_s, u"tuần"_s, u"này"_s, u"phòng"_s, u"kế"_s,
    u"hoạch"_s, u"Hà Nội"_s, u"gửi"_s, u"tài liệu"_s, u"nhé"_s, u"cảm ơn"_s, u"anh"_s, u"chị"_s, u"dự án"_s,
    u"giao diện"_s, u"kiểm thử"_s, u"hôm nay"_s, u"ngày mai"_s, u"được"_s, u"không"_s, u"ạ"_s, u"👍"_s,
    u"https://intranet.example/tai-lieu"_s};
const QStringList kEmoji {u"👍"_s, u"❤️"_s, u"😂"_s, u"😮"_s, u"😢"_s, u"🙏"_s};
const QStringList kFileNames {u"Hợp đồng.pdf"_s, u"Biên bản họp.docx"_s, u"Bảng lương.xlsx"_s,
    u"Thuyết trình.pptx"_s, u"nhat-ky.txt"_s};
// Files are numbered right after the pictures, so with 480 pictures they are attachments 480 to
// 499.
constexpr int kFiles = 20;
constexpr int kBusy = 8; // conversations that take half of the events

// --- The server side (a child process)

QByteArray picture(int width, int height, int seed)
{
    // RGB32 keeps four bytes per pixel, which is what allows a scan line to be written as an array
    // of QRgb below.
    QImage image(width, height, QImage::Format_RGB32);
    // The three base colours repeat after 16, 3 and 18 seeds, so the same trio comes back after
    // 144. Pictures that share it still differ through the grain, whose start value depends on the
    // seed. Seed 1 gives 110, 130 and 185.
    const int r0 = 40 + (seed * 70) % 160;
    const int g0 = 90 + (seed * 40) % 120;
    const int b0 = 160 + (seed * 25) % 90;
    // Grain as a camera's sensor leaves it, so the file is as large as a
    // photograph's of that size.
    quint32 grain = 2654435761u * quint32(seed + 1);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every run
            // and a seed gives the same pixels each time.
            grain = grain * 1664525u + 1013904223u;
            // Only the top 7 bits are used, since the low bits of such a generator repeat quickly.
            // They give 0 to 127, hence a grain of -64 to 63.
            const int n = int(grain >> 25) - 64;
            // A diagonal ramp from 0 at the top left to 254 at the bottom right: for 320 x 240 the
            // last pixel gives 558 * 255 / 560 = 254.
            const int t = (x + y) * 255 / (width + height);
            // The remainder is taken before the grain is added and the clamp after it, so a base
            // of 250 with a grain of 63 ends at 255 instead of wrapping to a dark pixel.
            line[x] = qRgb(std::clamp((r0 + t + (x / 16) * 3) % 256 + n, 0, 255),
                std::clamp((g0 + t / 2) % 256 + n, 0, 255),
                std::clamp((b0 + 255 - t + (y / 16) * 5) % 256 + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Between the client and the reference server: passes everything through,
// and in an answer carrying a picture turns the reference server's
// "Cache-Control: no-store" into a day of private caching. Answers are told
// apart by their Content-Length (the reference server always sends one); a
// WebSocket's upgrade passes the rest of its connection through untouched.
class PictureRelay : public QTcpServer
{
public:
    PictureRelay(QString host, quint16 port)
        : m_host(std::move(host))
        , m_port(port)
    { }

protected:
    // Each client connection gets one upstream socket and one parser state. Requests are passed on
    // as they are; only answers go through Answers::take().
    void incomingConnection(qintptr descriptor) override
    {
        auto *client = new QTcpSocket(this);
        client->setSocketDescriptor(descriptor);
        // The upstream socket is a child of the client socket, so deleting the client after its
        // disconnect takes both down.
        auto *server = new QTcpSocket(client);
        // Shared because the state has to outlive this call: the lambda on the upstream socket
        // holds it for as long as that connection exists.
        auto state = std::make_shared<Answers>();
        connect(
            client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
        connect(server, &QTcpSocket::readyRead, client, [client, server, state] {
            state->pending += server->readAll();
            client->write(state->take());
        });
        connect(client, &QTcpSocket::disconnected, client, [client, server] {
            server->disconnectFromHost();
            client->deleteLater();
        });
        // disconnectFromHost() first sends what is still queued, so the end of an answer reaches
        // the client even when the upstream closes right behind it.
        connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        server->connectToHost(m_host, m_port);
        // connectToHost() returns before the connection stands, but the socket queues what is
        // written meanwhile. The order matters: a write before connectToHost() would be refused,
        // as the socket is not open yet.
        server->write(client->readAll());
    }

private:
    // An incremental parser for one connection's answers. It is between heads when bodyLeft is 0,
    // inside a body when it is above 0, and once raw is set it never looks at the bytes again.
    struct Answers
    {
        QByteArray pending;
        qint64 bodyLeft = 0;
        bool raw = false;

        // Returns whatever can be forwarded now and keeps the rest. If a read brings a head
        // announcing 100000 bytes and 30000 of them, both go out and bodyLeft becomes 70000; the
        // next 70000 bytes pass uninspected, and only then is another head looked for.
        QByteArray take()
        {
            QByteArray out;
            while (!pending.isEmpty()) {
                if (raw) {
                    out += std::exchange(pending, {});
                    break;
                }
                if (bodyLeft > 0) {
                    // Never takes more than the current body, since a read may also hold the
                    // beginning of the next answer on the same connection.
                    const qsizetype n = qsizetype(std::min<qint64>(bodyLeft, pending.size()));
                    out += pending.left(n);
                    pending.remove(0, n);
                    bodyLeft -= n;
                    continue;
                }
                const qsizetype end = pending.indexOf("\r\n\r\n");
                // An incomplete head stays in pending until a later read completes it. Sending
                // part of it on would make the replacement below impossible.
                if (end < 0)
                    break;
                QByteArray head = pending.left(end + 4);
                pending.remove(0, end + 4);
                // The copy serves only to find header names whatever their case. Lowering ASCII
                // letters keeps the positions, and the original head is what gets forwarded.
                const QByteArray lower = head.toLower();
                const qsizetype length = lower.indexOf("\r\ncontent-length:");
                // Without a length the end of the body is unknown, so the connection is treated
                // like an upgraded one: everything after this head passes through as it comes.
                if (head.startsWith("HTTP/1.1 101") || length < 0) {
                    raw = true;
                } else {
                    // 17 is the length of the text searched for above, line break and colon
                    // included, so the number is read from just behind the colon.
                    const qsizetype from = length + 17;
                    bodyLeft = lower.mid(from, lower.indexOf("\r\n", from) - from).trimmed().toLongLong();
                }
                // The replacement itself is case-sensitive and matches the whole header line; a
                // head that has no such line goes out unchanged. JSON and other answers keep their
                // no-store.
                if (lower.contains("\r\ncontent-type: image/"))
                    head.replace("Cache-Control: no-store\r\n", "Cache-Control: private, max-age=86400\r\n");
                out += head;
            }
            return out;
        }
    };
    QString m_host;
    quint16 m_port;
};

// The day's script. start() fills the store, opens the relay and announces both on standard
// output; from then on the event loop calls readInput(), and each "burst" line there runs burst()
// and yields one "posted" line. All of it happens on one thread, so bursts never overlap.
class DayServer : public QObject
{
public:
    DayServer(int conversations, int pictures)
        : m_conversations(conversations)
        , m_pictures(pictures)
        , m_random(20261216)
    { }

    bool start()
    {
        devserver::DevServerOptions options;
        // Port 0 lets the system choose a free one; the real port is read back from baseUrl()
        // further down.
        options.port = 0;
        options.demo = true;
        options.passwordIterations = 1000;
        m_server = std::make_unique<devserver::DevServer>(options);
        QString error;
        if (m_server->start(&error) == 0 || !m_files.isValid()) {
            std::fprintf(stderr, "the reference server did not start: %s\n", qPrintable(error));
            return false;
        }
        // Has to come before the lines printed below, which carry the picture bytes and the group
        // ids that it collects.
        seed();
        const QUrl upstream(m_server->baseUrl());
        m_relay = std::make_unique<PictureRelay>(upstream.host(), quint16(upstream.port()));
        if (!m_relay->listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "the relay did not start\n");
            return false;
        }
        // The client is given the relay's port in place of the server's own. With the upstream
        // address its pictures would arrive marked no-store.
        QUrl relayed = upstream;
        relayed.setPort(m_relay->serverPort());
        std::printf("pictures %lld %lld\n", qlonglong(m_pictures), qlonglong(m_pictureBytes));
        std::printf("ready %s\n", qPrintable(relayed.toString()));
        for (qint64 id : std::as_const(m_groups))
            std::printf("group %lld\n", id);
        std::printf("seeded\n");
        // Standard output is a pipe here and therefore fully buffered. Without the flush the
        // parent would wait for "seeded" until its timeout.
        std::fflush(stdout);
        m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_input.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
        return true;
    }

private:
    void seed()
    {
        devserver::Store &store = m_server->store();
        m_demo = store.userByUsername(u"demo"_s)->id;
        m_senders = {store.userByUsername(u"binh.tran"_s)->id, store.userByUsername(u"chi.le"_s)->id};
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000;
        store.beginBatch();
        // Pictures come first, then files. Sizes are spread by remainders: picture 1 is 417 x 301,
        // and widths stay within 320 to 2219, heights within 240 to 1439. With 480 pictures the
        // first file has 2048 + 480 * 512 = 247808 bytes.
        for (int k = 0; k < m_pictures + kFiles; ++k) {
            devserver::AttachmentRow row;
            row.id = u"workday-%1"_s.arg(k, 4, 10, QChar(u'0'));
            const bool isPicture = k < m_pictures;
            const QByteArray bytes = isPicture ? picture(320 + (k * 97) % 1900, 240 + (k * 61) % 1200, k)
                                               : QByteArray(2048 + k * 512, char('a' + k % 26));
            row.fileName = isPicture ? u"anh-%1.jpg"_s.arg(k) : kFileNames[k % kFileNames.size()];
            row.contentType = isPicture ? u"image/jpeg"_s : u"application/octet-stream"_s;
            row.sizeBytes = bytes.size();
            row.storagePath = m_files.filePath(row.id);
            row.ownerId = m_senders[k % 2];
            QFile file(row.storagePath);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::fprintf(stderr, "could not write %s\n", qPrintable(row.storagePath));
            if (isPicture)
                m_pictureBytes += bytes.size();
            store.insertAttachment(row);
            m_attachments.append({row.id, row.fileName, isPicture});
        }
        for (int g = 0; g < m_conversations; ++g) {
            devserver::ConversationRow row;
            row.type = devserver::ConversationKind::Group;
            row.name = u"Phòng ban %1"_s.arg(g + 1);
            row.createdMs = start;
            const qint64 id = store.createConversation(row);
            store.addMember(id, m_demo, true);
            for (qint64 sender : std::as_const(m_senders))
                store.addMember(id, sender, false);
            for (int i = 0; i < 20; ++i) {
                devserver::MessageRow message;
                message.conversationId = id;
                // Messages 0, 3, 6 and so on are the demo account's own, 7 of the 20; the other
                // two accounts write the rest.
                message.senderId = i % 3 == 0 ? m_demo : m_senders[i % 2];
                message.content = words(g * 31 + i, 3 + (i * 7) % 25);
                message.sentMs = start + qint64(i) * 60'000;
                // The ids are kept so that reactions have messages to land on from the first
                // burst.
                m_recent[id].append(store.insertMessage(message));
            }
            store.markRead(id, m_demo);
            m_groups.append(id);
        }
        store.endBatch();
    }

    // Builds a text from its seed alone. Seed 0 takes entries 0, 3, 6 and so on; as 3 and 26 share
    // no factor, 26 words pass before one repeats. The count is in entries, some of which hold two
    // words.
    QString words(int seed, int count) const
    {
        QStringList out;
        for (int w = 0; w < count; ++w)
            out.append(kWords[(seed * 7 + w * 3) % kWords.size()]);
        return out.join(u' ');
    }

    void readInput()
    {
        char chunk[4096];
        // Read directly and not through stdio, whose buffer could swallow several lines of which
        // the notifier would then know nothing.
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // The end of input means that the parent closed the pipe or died; quitting here keeps the
        // child from outliving it.
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending.append(chunk, got);
        // One read may bring several commands or part of one. Complete lines are taken off the
        // front, the remainder waits for the next read.
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QList<QByteArray> words = m_pending.left(end).trimmed().split(' ');
            m_pending.remove(0, end + 1);
            if (words.value(0) == "burst")
                burst(words.value(1).toInt());
            else if (words.value(0) == "quit")
                QCoreApplication::quit();
        }
    }

    qint64 pickConversation()
    {
        // With fewer than eight conversations all of them count as busy, which keeps the index
        // below in range.
        const int busy = std::min(kBusy, int(m_groups.size()));
        // With 50 conversations a busy one gets 1/16 + 1/100 = 7.25 % of the events and any other
        // 1 %: about 3625 against 500 in a day of 50000.
        if (m_random.bounded(2) == 0)
            return m_groups[m_random.bounded(busy)];
        return m_groups[m_random.bounded(int(m_groups.size()))];
    }

    // Draws each event's kind from 0 to 99: below 8 a typing notice, 8 to 13 a reaction, the rest
    // a message. The order of the random draws is part of the script, so an extra draw anywhere
    // changes all later events.
    void burst(int count)
    {
        devserver::Store &store = m_server->store();
        // Only messages set these two. A burst of nothing but notices and reactions answers
        // "posted 0 0", which the client takes to mean that there is nothing to wait for.
        qint64 lastConversation = 0;
        qint64 lastMessage = 0;
        for (int i = 0; i < count; ++i, ++m_event) {
            const qint64 conversation = pickConversation();
            const qint64 sender = m_senders[m_random.bounded(2)];
            const int kind = int(m_random.bounded(100));
            // The reference holds because no other key of the hash is touched before the end of
            // this round; inserting one could move the entries.
            QList<qint64> &recent = m_recent[conversation];
            if (kind < 8) {
                // Typing, and its end a moment later in the next notice.
                const QString name = store.user(sender)->displayName;
                m_server->pushEvent(m_demo, m_typing ? u"UserStoppedTyping"_s : u"UserTyping"_s,
                    QJsonArray {QString::number(conversation), name});
                m_typing = !m_typing;
                continue;
            }
            if (kind < 14 && !recent.isEmpty()) {
                const qint64 message = recent[m_random.bounded(int(recent.size()))];
                const QString emoji = kEmoji[m_random.bounded(int(kEmoji.size()))];
                // Has to be read before setReaction() replaces it, as the pushed event carries
                // both the old and the new emoji.
                const QString previous = store.reactionOf(message, sender);
                store.setReaction(message, sender, emoji);
                m_server->pushEvent(m_demo, u"ReactionUpdated"_s,
                    QJsonArray {QJsonObject {
                        {u"messageId"_s, QString::number(message)},
                        {u"conversationId"_s, QString::number(conversation)},
                        {u"userId"_s, QString::number(sender)},
                        {u"emoji"_s, emoji},
                        {u"previousEmoji"_s, previous},
                        {u"isRemove"_s, false},
                    }});
                continue;
            }
            devserver::MessageRow message;
            message.conversationId = conversation;
            message.senderId = sender;
            if (m_random.bounded(10) == 0) {
                // Attachments are taken in turn, not at random, so every picture is used before
                // one comes back. About 8.6 % of events carry one, so a pool of 500 goes round
                // roughly eight times in 50000 events.
                const Attachment &attachment = m_attachments[m_nextAttachment++ % m_attachments.size()];
                message.type =
                    attachment.isPicture ? devserver::MessageKind::Image : devserver::MessageKind::File;
                message.attachmentId = attachment.id;
                message.content = attachment.fileName;
            } else {
                // Mostly short, now and then a paragraph.
                const int length = m_random.bounded(10) == 0 ? 40 + int(m_random.bounded(80))
                                                             : 2 + int(m_random.bounded(14));
                message.content = words(int(m_event), length);
            }
            lastMessage = m_server->postMessage(message);
            lastConversation = conversation;
            recent.append(lastMessage);
            // One id leaves for each that enters, so a list seeded with 20 keeps that length and
            // reactions stay on the latest messages.
            if (recent.size() > 10)
                recent.removeFirst();
        }
        std::printf("posted %lld %lld\n", lastConversation, lastMessage);
        std::fflush(stdout);
    }

    struct Attachment
    {
        QString id;
        QString fileName;
        bool isPicture = false;
    };

    int m_conversations;
    int m_pictures;
    qint64 m_pictureBytes = 0;
    std::unique_ptr<PictureRelay> m_relay;
    QRandomGenerator m_random;
    // Declared before m_server and so destroyed after it: the folder with the attachments outlives
    // the server that hands them out.
    QTemporaryDir m_files;
    std::unique_ptr<devserver::DevServer> m_server;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pending;
    qint64 m_demo = 0;
    QList<qint64> m_senders;
    QList<qint64> m_groups;
    QHash<qint64, QList<qint64>> m_recent;
    QList<Attachment> m_attachments;
    qsizetype m_nextAttachment = 0;
    qint64 m_event = 0;
    bool m_typing = false;
};

int runServer(int conversations, int pictures)
{
    DayServer server(conversations, pictures);
    if (!server.start())
        return 1;
    return QCoreApplication::exec();
}

// --- The client side (this process)

qint64 directoryBytes(const QString &path)
{
    qint64 total = 0;
    QDirIterator it(
        path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile())
            total += it.fileInfo().size();
    }
    return total;
}

// One row of the final table. The event count is also the x value of the fitted line, and the
// sample with 0 events is taken before the first burst.
struct Sample
{
    int events = 0;
    long rssKiB = 0;
    long long heapBytes = 0;
    qsizetype decodedKiB = 0;
    int keptPages = 0;
    qint64 diskBytes = 0;
    int openMessages = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    // Checked before anything graphical is created: the child needs only a QCoreApplication, and
    // its arguments are positional, so they never reach the parser below.
    if (argc > 1 && qstrcmp(argv[1], "--server") == 0) {
        QCoreApplication app(argc, argv);
        return runServer(argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 50,
            argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 480);
    }

    const bench::Renderer renderer = bench::chooseRenderer(argc, argv);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const auto option = [&](const QString &name, const QString &help, const QString &fallback) {
        parser.addOption({name, help, u"n"_s, fallback});
    };
    option(u"events"_s, u"Events in the day."_s, u"50000"_s);
    option(u"conversations"_s, u"Conversations they go to."_s, u"50"_s);
    option(u"switch-every"_s, u"Events between two chat switches."_s, u"100"_s);
    option(u"hide-every"_s, u"Events between two times the window is hidden and shown."_s, u"2500"_s);
    option(u"warm-up"_s, u"Events before the reference sample."_s, u"10000"_s);
    option(u"sample-every"_s, u"Events between two memory samples."_s, u"1000"_s);
    option(u"pictures"_s, u"Distinct pictures the messages take in turn."_s, u"480"_s);
    parser.process(app);
    // Zero, negative numbers and text that is no number all become 1, which keeps the divisions in
    // the main loop from dividing by zero.
    const auto value = [&](const QString &name) { return std::max(1, parser.value(name).toInt()); };
    const int events = value(u"events"_s);
    const int conversations = value(u"conversations"_s);
    const int switchEvery = value(u"switch-every"_s);
    const int hideEvery = value(u"hide-every"_s);
    // Capped at the length of the day, so that the loop always reaches the warm-up sample.
    const int warmUp = std::min(value(u"warm-up"_s), events);
    const int sampleEvery = value(u"sample-every"_s);
    const int pictures = value(u"pictures"_s);
    constexpr int kBurst = 25;

    // The picture cache on disk and the drafts go to a folder of their own.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode has to be on before the paths are asked for: the two removals below would
    // otherwise hit the user's real cache and data. They make each run start with an empty disk
    // cache.
    const QString cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir(cacheDir).removeRecursively();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    AppTheme::loadFonts();

    QProcess server;
    // The child's errors appear on this process's standard error, while its standard output stays
    // reserved for the protocol.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(),
        {u"--server"_s, QString::number(conversations), QString::number(pictures)});
    qint64 poolBytes = 0;
    QString baseUrl;
    QStringList groups;
    // Returns an empty line on a timeout or when the child has ended with nothing left to read;
    // callers treat that as a failure. Lines that a finished child left behind are still
    // delivered.
    const auto readLine = [&](int timeoutMs) -> QByteArray {
        if (!bench::waitFor(
                [&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, timeoutMs))
            return {};
        return server.readLine().trimmed();
    };
    // The timeout applies to each line, but the first one comes only after the whole picture pool
    // has been encoded, so a much larger --pictures needs more time here.
    for (QByteArray line = readLine(60000); line != "seeded"; line = readLine(60000)) {
        if (line.isEmpty()) {
            std::fprintf(stderr, "the server child did not come up\n");
            return 1;
        }
        if (line.startsWith("ready "))
            baseUrl = QString::fromUtf8(line.mid(6));
        else if (line.startsWith("pictures "))
            poolBytes = line.split(' ').value(2).toLongLong();
        else if (line.startsWith("group "))
            groups.append(QString::fromUtf8(line.mid(6)));
    }

    AppSession session;
    std::unique_ptr<AppContext> context = bench::signInAsDemo(session, baseUrl);
    if (!context)
        return 1;

    QQmlEngine engine;
    // Set before any QML is loaded, because the engine asks the factory when it first needs a
    // network manager. The engine does not own it; it belongs to the context.
    engine.setNetworkAccessManagerFactory(&context->imageCache());
    bench::HomePage page = bench::showHomePage(engine);
    if (!page.view)
        return 1;
    // A reference, not a move, so that the reset at the end destroys the window that page holds.
    std::unique_ptr<QQuickWindow> &view = page.view;
    DesktopHomeController *controller = page.controller;
    bench::settle(500);

    // Lets the page settle first, then reads the memory figures before the caches and the folder
    // are looked through, so that this work is not part of them.
    const auto sample = [&](int done) {
        bench::settle(300);
        Sample s;
        s.events = done;
        s.rssKiB = bench::statusKiB("VmRSS");
        s.heapBytes = bench::heapInUseBytes();
        s.decodedKiB = RoundImage::decodedCacheKiB();
        s.keptPages = context->chats()->keptPageCount();
        s.diskBytes = directoryBytes(cacheDir);
        // Before the first switch no conversation is open and the row count stays 0.
        const QString open = controller->openConversationId();
        if (const auto chat = open.isEmpty() ? nullptr : context->chats()->find(open))
            s.openMessages = chat->timeline()->messageCount();
        return s;
    };

    QElapsedTimer day;
    day.start();
    std::vector<Sample> samples {sample(0)};
    std::optional<Sample> warm;
    int switches = 0;
    int late = 0;
    int done = 0;
    while (done < events) {
        const int count = std::min(kBurst, events - done);
        server.write(QByteArray("burst ") + QByteArray::number(count) + '\n');
        // Strictly one line back for each burst. An empty line splits into one empty field and so
        // ends up in the error branch as well.
        const QList<QByteArray> posted = readLine(30000).split(' ');
        if (posted.value(0) != "posted") {
            std::fprintf(stderr, "the server child stopped answering\n");
            return 1;
        }
        const QString lastConversation = QString::fromUtf8(posted.value(1));
        const QString lastMessage = QString::fromUtf8(posted.value(2));
        // The client takes the burst in before the next one: the day is
        // compressed, the client is not flooded.
        if (lastMessage != u"0"_s &&
            !bench::waitFor(
                [&] {
                    const auto conversation = context->conversations()->find(lastConversation);
                    return conversation && conversation->lastMessage &&
                        conversation->lastMessage->id == lastMessage;
                },
                10000))
            ++late;
        const int before = done;
        done += count;
        // Compares the quotients before and after the burst, as the count moves in steps of up to
        // 25 and may jump over a multiple. From 75 to 100 with an interval of 100 goes from 0 to 1
        // and switches; an interval of 10 still gives one switch per burst.
        if (done / switchEvery != before / switchEvery) {
            // Steps of 7 go through groups 0, 7, 14 and so on to 49, then 6: all 50 before one
            // repeats, busy and quiet ones mixed. Reaching every group needs a count that 7 does
            // not divide.
            const QString next = groups[(switches * 7) % groups.size()];
            ++switches;
            controller->openConversation(next);
            bench::waitFor(
                [&] {
                    const auto chat = context->chats()->find(next);
                    return chat && chat->hasConversation() && !chat->timeline()->isLoading();
                },
                10000);
            bench::settle(30);
        }
        if (done / hideEvery != before / hideEvery) {
            view->hide();
            bench::settle(100);
            view->show();
            bench::settle(100);
        }
        // Tested first, so that a point which is both the end of the warm-up and a sampling point
        // gives one row, not two. By default this leaves 41 samples for the fit, from 10000 to
        // 50000.
        if (!warm && done >= warmUp) {
            warm = sample(done);
            samples.push_back(*warm);
        } else if (done / sampleEvery != before / sampleEvery || done == events) {
            samples.push_back(sample(done));
        }
    }
    const double seconds = double(day.elapsed()) / 1000.0;

    std::printf(
        "a compressed working day on the home page (DesktopHomePage in a window of its own, not the "
        "whole app), drawn with %s: %d events over %d conversations in %.0f s, a chat switch every %d "
        "events (%d), the window hidden and shown every %d; %d distinct pictures, %.1f MiB\n",
        qPrintable(bench::graphicsOf(*view)), events, conversations, seconds, switchEvery, switches,
        hideEvery, pictures, double(poolBytes) / (1024.0 * 1024.0));
    (void)renderer;
    bench::printLoadAverage("after");
    std::printf("%8s %10s %10s %14s %11s %15s %14s\n", "events", "RSS MiB", "heap MiB", "pictures KiB",
        "kept pages", "disk cache MiB", "open chat rows");
    for (const Sample &s : samples) {
        std::printf("%8d %10.1f %10.1f %14lld %11d %15.1f %14d%s\n", s.events, double(s.rssKiB) / 1024.0,
            double(s.heapBytes) / (1024.0 * 1024.0), static_cast<long long>(s.decodedKiB), s.keptPages,
            double(s.diskBytes) / (1024.0 * 1024.0), s.openMessages,
            warm && s.events == warm->events ? "   <- after warm-up" : "");
    }
    if (late)
        std::printf("%d bursts were not in the conversation list within 10 s\n", late);
    const Sample &last = samples.back();
    // After the warm-up: the fitted line's growth over the rest of the day,
    // and the highest sample above the first one after warm-up.
    std::vector<double> x, rss, heap;
    double rssMax = 0, heapMax = 0;
    // The warm-up sample itself belongs to the fit and is the first value, against which the
    // highest one is compared below.
    for (const Sample &s : samples) {
        if (!warm || s.events < warm->events)
            continue;
        x.push_back(s.events);
        rss.push_back(double(s.rssKiB) / 1024.0);
        heap.push_back(double(s.heapBytes) / (1024.0 * 1024.0));
        rssMax = std::max(rssMax, rss.back());
        heapMax = std::max(heapMax, heap.back());
    }
    // 40000 events by default. A warm-up as long as the day leaves a single sample and a span of
    // 0.
    const double span = warm ? double(last.events - warm->events) : 0;
    const double rssSlope = bench::fittedSlope(x, rss);
    const double heapSlope = bench::fittedSlope(x, heap);
    // The slope is in MiB per event: 0.0002 over 40000 events makes 8 MiB, printed as 2.00 per
    // 10,000 events.
    const double growth = rssSlope * span;
    std::printf(
        "after warm-up (%zu samples over %.0f events): resident %+.2f MiB per 10,000 events (fitted), "
        "%+.1f MiB over the rest of the day, highest sample %.1f MiB (%+.1f above the first); heap in "
        "use %+.2f MiB per 10,000 events, %+.1f MiB over the day, highest %.1f MiB (%+.1f)\n",
        x.size(), span, rssSlope * 1e4, growth, rssMax, rss.empty() ? 0.0 : rssMax - rss.front(),
        heapSlope * 1e4, heapSlope * span, heapMax, heap.empty() ? 0.0 : heapMax - heap.front());
    // The kernel's high-water mark covers the process from its start, so it includes start-up, the
    // warm-up and peaks between two samples, and can lie above the highest sample in the table.
    const long peak = bench::statusKiB("VmHWM");
    std::printf("peak RSS %.1f MiB\n", double(peak) / 1024.0);
    // The decoded and disk figures come from the last sample, whereas the rounded copies are read
    // at this moment.
    std::printf("bounds: decoded pictures %lld KiB (in use %lld), rounded copies %lld KiB (in use %lld), "
                "pictures on disk %.0f MiB (in use %.1f), kept pages %d of at most %d messages each\n",
        static_cast<long long>((RoundImage::kDecodedCacheBytes + RoundImage::kDecodedLargeCacheBytes) / 1024),
        static_cast<long long>(last.decodedKiB),
        static_cast<long long>(RoundImage::kRoundedCacheBytes / 1024),
        static_cast<long long>(RoundImage::roundedCacheKiB()),
        double(ImageCache::kMaxDiskBytes) / (1024.0 * 1024.0), double(last.diskBytes) / (1024.0 * 1024.0),
        ChatRegistry::kKeptPages, ChatTimeline::kPageSize);
    // The limit is for the whole span after the warm-up and is not scaled to its length. The
    // verdict is only printed; the exit code is 0 either way.
    std::printf("goal: resident memory grows by <= 20 MiB after warm-up (fitted) -> %+.1f MiB (%s)\n", growth,
        growth <= 20.0 ? "met" : "not met");

    // The window goes first, while the context its QML works with still exists; then the
    // connection is closed and waited for, and QML's pointer is cleared before the context is
    // destroyed. The server is told to quit last, so that the client is the one to hang up.
    view.reset();
    QCoro::waitFor(context->hub().disconnect());
    AppContext::exposeToQml(nullptr);
    context.reset();
    server.write("quit\n");
    server.waitForFinished(5000);
    QDir(cacheDir).removeRecursively();
    return 0;
}
