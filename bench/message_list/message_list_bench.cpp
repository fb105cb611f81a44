// How the chat's message list scrolls: 2,000 rows of the chat list's own
// delegate, ChatMessageRow around a MessageBubble (text of every length, pictures, files, replies, system
// badges, deleted placeholders, reactions on a fifth of the rows, avatars) against the cheapest list this
// stack draws, plain Text delegates holding the same texts. Each list runs in a child process of its own so
// that its peak memory is its own; the parent prints both side by side with the ratios.
//
//   message_list [--rows N] [--step PX] [--width W] [--height H] [--reuse]
//
// A frame is one scroll step drawn to completion: the list moves by --step
// pixels and the window is rendered synchronously (polish, delegate creation,
// scene graph sync and render, and a read-back of the frame, the same for both
// lists). Delegate creation is timed apart, by making 200 delegates outside
// any list.
#include "theme.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <optional>

Q_IMPORT_QML_PLUGIN(VeskChatPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList kWords {u"cuộc"_s, u"họp"_s, u"báo"_s, u"cáo"_s, u"tuần"_s, u"này"_s, u"phòng"_s, u"kế"_s,
    u"hoạch"_s, u"Hà Nội"_s, u"gửi"_s, u"tài liệu"_s, u"nhé"_s, u"cảm ơn"_s, u"anh"_s, u"chị"_s, u"dự án"_s,
    u"giao diện"_s, u"kiểm thử"_s, u"hôm nay"_s, u"ngày mai"_s, u"được"_s, u"không"_s, u"ạ"_s};
const QStringList kSenders {u"Trần Thị Lan"_s, u"Nguyễn Văn Bình"_s, u"Lê Minh Châu"_s, u"Phạm Quốc Dũng"_s};
const QStringList kFiles {u"Hợp đồng.pdf"_s, u"Biên bản.docx"_s, u"Bảng lương.xlsx"_s, u"Thuyết trình.pptx"_s,
    u"report.tar.gz"_s, u"clip.mp4"_s};
const QString kPicture = u"qrc:/qt/qml/VeskChat/assets/logo.png"_s;

// One row with the fields the chat's message list model gives a delegate.
struct Row
{
    QString messageId;
    QString daySeparator; // above the first message of a day
    QString fileUrl;
    QString senderName;
    QString senderAvatarUrl;
    QString content;
    int type = 0; // text 0, image 1, file 2, system 3
    QDateTime sentAt;
    bool isEdited = false;
    bool isDeleted = false;
    QString imageUrl;
    bool hasAttachment = false;
    QString fileName;
    QString contentType;
    double sizeBytes = 0;
    QVariantList reactions;
    QString replyToMessageId;
    QString replyToSenderName;
    QString replyToContent;
    bool isMine = false;
    bool isPinned = false;
};

QString words(int seed, int count)
{
    QStringList out;
    for (int w = 0; w < count; ++w)
        out.append(kWords[(seed * 7 + w * 3) % kWords.size()]);
    return out.join(u' ');
}

// A mix like the demo organisation's chats: mostly short texts, some long
// ones, a picture every tenth row, a file every twentieth, a few replies,
// system notices and deleted messages, reactions on a fifth.
QList<Row> makeRows(int count)
{
    QList<Row> rows;
    rows.reserve(count);
    const QDateTime start = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.messageId = u"m%1"_s.arg(i);
        r.isMine = i % 3 == 0;
        r.senderName = r.isMine ? u"Bạn"_s : kSenders[i % kSenders.size()];
        r.senderAvatarUrl = r.isMine ? QString() : kPicture;
        r.sentAt = start.addSecs(i * 97);
        const int length = i % 11 == 0 ? 60 + i % 40 : 3 + (i * 13) % 18;
        r.content = words(i, length);
        if (i % 10 == 4) {
            r.type = 1;
            r.content.clear();
            r.imageUrl = kPicture;
            r.hasAttachment = true;
            r.fileName = u"anh-%1.png"_s.arg(i);
            r.contentType = u"image/png"_s;
            r.sizeBytes = 20480;
        } else if (i % 20 == 7) {
            r.type = 2;
            r.content.clear();
            r.hasAttachment = true;
            r.fileName = kFiles[i % kFiles.size()];
            r.sizeBytes = 1536.0 * (i + 1);
            r.fileUrl = u"https://files.example/f%1"_s.arg(i);
        } else if (i % 50 == 13) {
            r.type = 3;
            r.content = u"%1 đã thêm %2 vào nhóm"_s.arg(kSenders[i % 4], kSenders[(i + 1) % 4]);
        } else if (i % 100 == 31) {
            r.isDeleted = true;
            r.content = u"Tin nhắn đã bị xoá"_s;
        }
        if (i % 17 == 5 && r.type == 0 && !r.isDeleted) {
            r.replyToMessageId = u"m%1"_s.arg(i - 3);
            r.replyToSenderName = kSenders[(i + 2) % 4];
            r.replyToContent = words(i + 5, 12);
        }
        r.isEdited = i % 23 == 0 && r.type == 0;
        r.isPinned = i % 97 == 0;
        if (i % 5 == 2 && r.type != 3 && !r.isDeleted) {
            r.reactions.append(
                QVariantMap {{u"emoji"_s, u"👍"_s}, {u"count"_s, 1 + i % 4}, {u"hasReacted"_s, i % 2 == 0}});
            if (i % 10 == 2)
                r.reactions.append(
                    QVariantMap {{u"emoji"_s, u"❤"_s}, {u"count"_s, 2}, {u"hasReacted"_s, false}});
        }
        rows.append(r);
    }
    // Row 0 is the newest message, as in the chat's model: a day's label
    // goes above its oldest message.
    for (int i = 0; i < count; ++i) {
        const QDate day = rows[i].sentAt.date();
        if (i + 1 == count || rows[i + 1].sentAt.date() != day)
            rows[i].daySeparator = QLocale(QLocale::Vietnamese).toString(day, u"dddd, d MMMM yyyy"_s);
    }
    return rows;
}

class RowModel : public QAbstractListModel
{
public:
    explicit RowModel(QList<Row> rows)
        : m_rows(std::move(rows))
    { }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &r = m_rows.at(index.row());
        switch (role - Qt::UserRole) {
        case 0:
            return r.senderName;
        case 1:
            return r.senderAvatarUrl;
        case 2:
            return r.content;
        case 3:
            return r.type;
        case 4:
            return r.sentAt;
        case 5:
            return r.isEdited;
        case 6:
            return r.isDeleted;
        case 7:
            return r.imageUrl;
        case 8:
            return r.hasAttachment;
        case 9:
            return r.fileName;
        case 10:
            return r.contentType;
        case 11:
            return r.sizeBytes;
        case 12:
            return r.reactions;
        case 13:
            return r.replyToMessageId;
        case 14:
            return r.replyToSenderName;
        case 15:
            return r.replyToContent;
        case 16:
            return r.isMine;
        case 17:
            return r.isPinned;
        case 18:
            return r.messageId;
        case 19:
            return r.daySeparator;
        case 20:
            return r.fileUrl;
        default:
            return {};
        }
    }

    QHash<int, QByteArray> roleNames() const override
    {
        static const QList<QByteArray> names {"senderName", "senderAvatarUrl", "content", "type", "sentAt",
            "isEdited", "isDeleted", "imageUrl", "hasAttachment", "fileName", "contentType", "sizeBytes",
            "reactions", "replyToMessageId", "replyToSenderName", "replyToContent", "isMine", "isPinned",
            "messageId", "daySeparator", "fileUrl"};
        QHash<int, QByteArray> roles;
        for (int i = 0; i < names.size(); ++i)
            roles.insert(Qt::UserRole + i, names[i]);
        return roles;
    }

    const Row &at(int i) const { return m_rows.at(i); }

private:
    QList<Row> m_rows;
};

// The chat list's delegate as ChatMessageList makes it, with the list's
// inputs held still: no search, no highlight, a conversation one can reply in.
const char *const kBubbleDelegate = R"(
    ChatMessageRow {
        required property string daySeparator
        width: 800
        separator: daySeparator
        bubbleMaxWidth: 520
        canReply: true
        menuItems: () => []
    })";

const char *const kTextDelegate = R"(
    Text {
        required property int index
        required property string content
        width: 800
        text: content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        padding: 8
    })";

QByteArray listScene(const char *delegate, bool reuse)
{
    QByteArray scene = QByteArray(R"(
import QtQuick
import VeskChat
ListView {
    id: list
    width: 800
    height: 900
    cacheBuffer: 0
    reuseItems: REUSE
    boundsBehavior: Flickable.StopAtBounds
    delegate: )") +
        delegate + "\n}\n";
    return scene.replace("REUSE", reuse ? "true" : "false");
}

QByteArray standaloneScene(const char *delegate)
{
    return QByteArray("import QtQuick\nimport VeskChat\n") + delegate + "\n";
}

qint64 statusKb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts the kernel's count of the peak resident size afresh.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[at];
}

struct Result
{
    double createUs = 0; // one delegate, made outside a list
    double firstFrameMs = 0; // the list made and drawn once
    double p50 = 0, p95 = 0, p99 = 0, worst = 0;
    int frames = 0;
    int over50 = 0;
    double peakMb = 0; // resident peak above the process before the list
    QString backend;
};

// Runs one list in this process and prints its figures as one line.
int runList(const QString &kind, int rows, int step, int width, int height, bool reuse)
{
    const bool bubbles = kind == u"bubbles"_s;
    const char *delegate = bubbles ? kBubbleDelegate : kTextDelegate;
    AppTheme::loadFonts();
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    RowModel model(makeRows(rows));

    // Warm the module and the fonts with one delegate, then measure.
    QQmlComponent single(&engine);
    single.setData(standaloneScene(delegate), QUrl::fromLocalFile(u"/bench/delegate.qml"_s));
    if (!single.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(single.errorString()));
        return 1;
    }
    const auto initial = [&](int i) {
        QVariantMap props;
        const QHash<int, QByteArray> roles = model.roleNames();
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            if (bubbles || it.value() == "content")
                props.insert(QString::fromLatin1(it.value()), model.data(model.index(i), it.key()));
        }
        props.insert(u"index"_s, i);
        return props;
    };
    delete single.createWithInitialProperties(initial(0));

    QQuickWindow window;
    window.resize(width, height);
    window.show();
    QCoreApplication::processEvents();

    constexpr int kStandalone = 200;
    QList<QObject *> made;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kStandalone; ++i) {
        QObject *o = single.createWithInitialProperties(initial(i % rows));
        if (auto *item = qobject_cast<QQuickItem *>(o))
            item->setParentItem(window.contentItem());
        made.append(o);
    }
    Result result;
    result.createUs = double(timer.nsecsElapsed()) / 1000.0 / kStandalone;
    qDeleteAll(made);
    made.clear();
    QCoreApplication::processEvents();
    // The peak counts from here: the list alone, not the delegates above.
    resetPeak();
    const qint64 listBaseKb = statusKb("VmRSS");

    QQmlComponent listComponent(&engine);
    listComponent.setData(listScene(delegate, reuse), QUrl::fromLocalFile(u"/bench/list.qml"_s));
    if (!listComponent.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(listComponent.errorString()));
        return 1;
    }
    timer.restart();
    auto *list = qobject_cast<QQuickItem *>(listComponent.beginCreate(engine.rootContext()));
    list->setProperty("model", QVariant::fromValue(static_cast<QObject *>(&model)));
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(width, height));
    listComponent.completeCreate();
    window.grabWindow();
    result.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    result.backend = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software
        ? u"software"_s
        : u"rhi"_s;

    // Down to the end, then back up to the start, one step per frame.
    std::vector<double> frames;
    const auto frame = [&](double y) {
        timer.restart();
        list->setProperty("contentY", y);
        window.grabWindow();
        // What the event loop does between frames: delegates that left the
        // view are deleted, pictures finish loading.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        frames.push_back(ms);
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int guard = 0; guard < 1'000'000; ++guard) {
            const double y = list->property("contentY").toDouble();
            const double top = list->property("originY").toDouble();
            const double end = top + list->property("contentHeight").toDouble() - list->height();
            const double next = pass == 0 ? std::min(end, y + step) : std::max(top, y - step);
            if ((pass == 0 && y >= end - 0.5) || (pass == 1 && y <= top + 0.5))
                break;
            frame(next);
        }
    }
    result.frames = int(frames.size());
    result.p50 = percentile(frames, 0.50);
    result.p95 = percentile(frames, 0.95);
    result.p99 = percentile(frames, 0.99);
    result.worst = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    result.over50 = int(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50; }));
    result.peakMb = double(statusKb("VmHWM") - listBaseKb) / 1024.0;
    delete list;

    std::printf("%s %.1f %.2f %.3f %.3f %.3f %.3f %d %d %.1f %s\n", qPrintable(kind), result.createUs,
        result.firstFrameMs, result.p50, result.p95, result.p99, result.worst, result.frames, result.over50,
        result.peakMb, qPrintable(result.backend));
    return 0;
}

std::optional<QStringList> runChild(const QString &kind, const QStringList &passOn)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList {u"--child"_s, kind} + passOn);
    if (!child.waitForFinished(30 * 60 * 1000) || child.exitCode() != 0)
        return std::nullopt;
    const QStringList lines =
        QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.last().split(u' ');
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto option = [&args](const QString &name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int rows = std::max(1, option(u"--rows"_s, 2000));
    const int step = std::max(1, option(u"--step"_s, 90));
    const int width = option(u"--width"_s, 800);
    const int height = option(u"--height"_s, 900);
    // Both lists reuse delegates that scroll out instead of making new ones.
    const bool reuse = args.contains(u"--reuse"_s);

    if (args.value(0) == u"--child"_s)
        return runList(args.value(1), rows, step, width, height, reuse);

    QStringList passOn {u"--rows"_s, QString::number(rows), u"--step"_s, QString::number(step), u"--width"_s,
        QString::number(width), u"--height"_s, QString::number(height)};
    std::printf(
        "message_list: %d rows, %d px per frame, window %dx%d, delegates %s, each list in its own process\n",
        rows, step, width, height, reuse ? "reused" : "made anew");
    const auto baseline = runChild(u"text"_s, passOn);
    const auto bubbles = runChild(u"bubbles"_s, passOn);
    if (!baseline || !bubbles || baseline->size() < 11 || bubbles->size() < 11) {
        std::fputs("message_list: a list run failed\n", stderr);
        return 1;
    }
    const auto num = [](const QStringList &r, int i) { return r.at(i).toDouble(); };
    std::printf("%-22s %14s %14s %8s\n", "", "plain Text", "ChatMessageRow", "ratio");
    const char *labels[] = {"delegate creation us", "first frame ms", "frame p50 ms", "frame p95 ms",
        "frame p99 ms", "worst frame ms", "frames", "frames over 50 ms", "peak memory MB"};
    for (int i = 1; i <= 9; ++i) {
        const double a = num(*baseline, i);
        const double b = num(*bubbles, i);
        if (i == 7 || i == 8)
            std::printf("%-22s %14.0f %14.0f\n", labels[i - 1], a, b);
        else
            std::printf("%-22s %14.3f %14.3f %7.2fx\n", labels[i - 1], a, b, a > 0 ? b / a : 0.0);
    }
    std::printf("renderer: %s\n", qPrintable(bubbles->at(10)));
    std::printf("goal: frame p95 within 2x the plain list's -> %.2fx (%s); memory above it <= 40 MB -> %.1f "
                "MB (%s)\n",
        num(*bubbles, 4) / std::max(1e-9, num(*baseline, 4)),
        num(*bubbles, 4) <= 2 * num(*baseline, 4) ? "met" : "NOT met", num(*bubbles, 9) - num(*baseline, 9),
        num(*bubbles, 9) - num(*baseline, 9) <= 40 ? "met" : "NOT met");
    return 0;
}
