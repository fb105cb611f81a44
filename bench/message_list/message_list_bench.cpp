// How the chat's message list scrolls: 2,000 rows of the chat list's own
// delegate, ChatMessageRow around a MessageBubble (text of every length, a
// photograph of its own on every tenth row, files, replies, system badges,
// deleted placeholders, reactions on a fifth of the rows, avatars) against
// the cheapest list this stack draws that shows the same: plain Text items
// with the same texts (the day's label, the sender's name, the quote, the
// text or the file's name and size, the time and the reactions, as the
// bubble's own presentation decides them), each row as high as the chat's
// list has it (a run of the chat's list writes its row heights, picture rows
// included), so both lists are as long and bring in the same rows per frame.
// Each list runs in a child process of its own so that its peak memory is its
// own; the parent runs the pair several times, alternating, and prints the
// median of each figure side by side with the ratios: per frame, and per row
// a frame brings in (made or reused).
//
//   message_list [--rows N] [--step PX] [--width W] [--height H] [--runs N]
//                [--cache PX] [--no-reuse] [--no-incubation] [--renderer software|opengl]
//
// Both lists are set up as the chat's list is: rows that scroll out are
// reused, and rows within --cache pixels beyond the view are made ahead,
// asynchronously. A frame is one scroll step: the list moves by --step pixels
// and a frame is drawn as the app's window draws one (on the window's update
// request; on the OpenGL scene graph the render thread's work is waited for);
// then, as the app's window does between frames, rows waiting to be
// made get a third of a 60 Hz frame. The frame time is all of that: the GUI
// thread's busy time in the frame. Delegate creation is also timed apart, by
// making 200 delegates outside any list.
#include "bench_support.h"
#include "models/message_dto.h"
#include "theme.h"
#include "viewmodels/message_list_model.h"
#include "widgets/message/bubble_presentation.h"
#include "widgets/message/bubble_value.h"

#include <QAbstractListModel>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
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

// One message of the list, with what the chat's message list model gives its
// delegate for it.
struct Row
{
    MessageDto message; // the record the row's value is made from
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
    // The same texts as plain lines, for the plain list: the sender's name,
    // the quote, the body (the text, the file's name and size, the system
    // notice or the deleted placeholder), and the time with the reactions.
    QString plainHeader, plainQuote, plainBody, plainFooter;
};

QString words(int seed, int count)
{
    QStringList out;
    for (int w = 0; w < count; ++w)
        out.append(kWords[(seed * 7 + w * 3) % kWords.size()]);
    return out.join(u' ');
}

// The picture of row `row`: every picture message shows a picture of its
// own, as in a real chat, so none is found already decoded the first time.
QString pictureOf(int row)
{
    return u"http://pictures.bench/anh-%1.jpg"_s.arg(row);
}

bool isPictureRow(int row)
{
    return row % 10 == 4;
}

// Photographs as a phone sends them, at 640 by 480 (decoded at the width a
// bubble shows them), by address path.
QHash<QString, QByteArray> makePictures(int count)
{
    QHash<QString, QByteArray> pictures;
    for (int i = 0; i < count; ++i) {
        if (!isPictureRow(i))
            continue;
        QImage photo(640, 480, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230));
        sky.setColorAt(1, QColor::fromHsv((i * 37 + 90) % 360, 160, 120));
        painter.fillRect(photo.rect(), sky);
        painter.setBrush(QColor::fromHsv((i * 53) % 360, 200, 200));
        painter.drawEllipse(QPointF(120 + i % 400, 240), 90, 60);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPG", 85);
        pictures.insert(QUrl(pictureOf(i)).path(), bytes);
    }
    return pictures;
}

// An answer from memory, delivered a turn of the event loop later as a
// network answer is.
class MemoryReply : public QNetworkReply
{
public:
    MemoryReply(const QNetworkRequest &request, std::optional<QByteArray> body, QObject *parent)
        : QNetworkReply(parent)
        , m_body(body.value_or(QByteArray()))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, body ? 200 : 404);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        if (!body)
            setError(ContentNotFoundError, u"no such picture"_s);
        QMetaObject::invokeMethod(
            this,
            [this] {
                Q_EMIT metaDataChanged();
                if (error() != NoError)
                    Q_EMIT errorOccurred(error());
                else
                    Q_EMIT readyRead();
                setFinished(true);
                Q_EMIT finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override { close(); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = std::min(maxSize, m_body.size() - m_read);
        if (n <= 0)
            return m_read >= m_body.size() ? -1 : 0;
        std::memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

// The pictures come through the engine's network access, as the app's do
// (the app reads no picture from a local file), from memory: no socket and
// no disk is timed.
class MemoryPictures : public QQmlNetworkAccessManagerFactory
{
public:
    explicit MemoryPictures(QHash<QString, QByteArray> pictures)
        : m_pictures(std::move(pictures))
    { }
    QNetworkAccessManager *create(QObject *parent) override { return new Network(m_pictures, parent); }

private:
    struct Network : QNetworkAccessManager
    {
        Network(const QHash<QString, QByteArray> &pictures, QObject *parent)
            : QNetworkAccessManager(parent)
            , pictures(pictures)
        { }
        QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
        {
            const auto it = pictures.constFind(request.url().path());
            return new MemoryReply(request, it == pictures.cend() ? std::nullopt : std::optional(*it), this);
        }
        const QHash<QString, QByteArray> &pictures;
    };
    const QHash<QString, QByteArray> m_pictures;
};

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
        if (isPictureRow(i)) {
            r.type = 1;
            r.content.clear();
            r.imageUrl = pictureOf(i);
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
    // The plain list's texts, as the bubble's own presentation decides them.
    for (Row &r : rows) {
        MessageDto message;
        message.id = r.messageId;
        message.senderName = r.senderName;
        message.content = r.content;
        message.type = MessageType(r.type);
        message.sentAt = r.sentAt;
        message.isEdited = r.isEdited;
        message.isDeleted = r.isDeleted;
        if (!r.imageUrl.isEmpty())
            message.imageUrl = r.imageUrl;
        if (r.hasAttachment)
            message.attachments.append(
                {u"a"_s + r.messageId, r.fileName, r.contentType, r.fileUrl, qint64(r.sizeBytes)});
        for (const QVariant &v : std::as_const(r.reactions)) {
            const QVariantMap m = v.toMap();
            message.reactions.append({m.value(u"emoji"_s).toString(), m.value(u"count"_s).toInt(),
                m.value(u"hasReacted"_s).toBool()});
        }
        if (!r.replyToMessageId.isEmpty()) {
            message.replyToMessageId = r.replyToMessageId;
            message.replyToSenderName = r.replyToSenderName;
            message.replyToContent = r.replyToContent;
        }
        r.message = message;
        const bubble_presentation::Presentation shown =
            bubble_presentation::present(message, r.isMine, r.isPinned);
        using Form = bubble_presentation::Form;
        r.plainHeader = shown.showsSenderName ? r.senderName : QString();
        r.plainQuote = shown.showsQuote ? shown.quoteSender + u": "_s + shown.quoteText : QString();
        switch (shown.form) {
        case Form::text:
            r.plainBody = bubble_presentation::shownText(r.content);
            break;
        case Form::image:
            r.plainBody.clear(); // the picture's room is kept by the row's height
            break;
        case Form::file:
            r.plainBody = shown.sizeText.isEmpty() ? r.fileName : r.fileName + u" · "_s + shown.sizeText;
            break;
        case Form::deleted:
            r.plainBody = u"Tin nhắn đã bị xoá"_s;
            break;
        case Form::system:
            r.plainBody = r.content;
            break;
        }
        QStringList footer {shown.timeText};
        for (const auto &chip : std::as_const(shown.reactions))
            footer.append(chip.text);
        r.plainFooter = footer.join(u"   "_s);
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

    // The chat's own roles, then the plain list's.
    static constexpr int kPlainRole = Qt::UserRole + 100;

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &r = m_rows.at(index.row());
        switch (role) {
        case MessageListModel::IdRole:
            return r.messageId;
        case MessageListModel::MessageRole:
            // Made when a row asks for it, as the chat's model does.
            return QVariant::fromValue(BubbleValue::of(r.message, r.isMine, r.isPinned));
        case MessageListModel::SeparatorRole:
            return r.daySeparator;
        case MessageListModel::HighlightedRole:
            return false;
        case MessageListModel::SearchQueryRole:
            return QString();
        case MessageListModel::NewDividerRole:
            return false;
        default:
            break;
        }
        switch (role - kPlainRole) {
        case 0:
            return r.plainHeader;
        case 1:
            return r.plainQuote;
        case 2:
            return r.plainBody;
        case 3:
            return r.plainFooter;
        case 4:
            return m_heights.value(index.row(), 0);
        case 5:
            return r.isMine;
        default:
            return {};
        }
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> roles = MessageListModel::names();
        static const QList<QByteArray> plain {
            "plainHeader", "plainQuote", "plainBody", "plainFooter", "rowHeight", "plainMine"};
        for (int i = 0; i < plain.size(); ++i)
            roles.insert(kPlainRole + i, plain[i]);
        return roles;
    }

    const Row &at(int i) const { return m_rows.at(i); }
    // The height each row has in the chat's list, for the plain list.
    void setHeights(QList<double> heights) { m_heights = std::move(heights); }

private:
    QList<Row> m_rows;
    QList<double> m_heights;
};

// The chat list's delegate as ChatMessageList makes it, with the list's
// inputs held still: no search, no highlight, a conversation one can reply in.
const char *const kBubbleDelegate = R"(
    ChatMessageRow {
        width: 800
        bubbleMaxWidth: 520
        canReply: true
        menuItems: () => []
    })";

// The floor: the same texts in plain Text items (the day's label, the
// sender's name, the quote, the body, the time with the reactions), each row
// as high as the chat's list has it (a picture's room included), so that
// both lists are as long and bring in the same rows in each frame.
const char *const kTextDelegate = R"(
    Item {
        id: plain
        required property int index
        required property string separator
        required property string plainHeader
        required property string plainQuote
        required property string plainBody
        required property string plainFooter
        required property real rowHeight
        required property bool plainMine
        width: 800
        height: rowHeight > 0 ? rowHeight : lines.implicitHeight + 8
        Text {
            id: separator
            width: parent.width
            visible: text !== ""
            text: plain.separator
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
        }
        Column {
            id: lines
            x: plain.plainMine ? plain.width - 12 - width : 56
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            width: 520
            spacing: 2
            Text { width: parent.width; text: plain.plainHeader; textFormat: Text.PlainText; font.pixelSize: 12; font.bold: true }
            Text { width: parent.width; text: plain.plainQuote; textFormat: Text.PlainText; font.pixelSize: 12; maximumLineCount: 2; wrapMode: Text.Wrap; elide: Text.ElideRight }
            Text { width: parent.width; text: plain.plainBody; textFormat: Text.PlainText; font.pixelSize: 14; wrapMode: Text.Wrap }
            Text { width: parent.width; text: plain.plainFooter; textFormat: Text.PlainText; font.pixelSize: 11 }
        }
    })";

// The chat's list makes rows this far beyond its view ahead of time.
constexpr int kChatListCacheBuffer = 320;

struct ListSetup
{
    int cache = kChatListCacheBuffer;
    bool reuse = true;
    bool incubation = true;
};

QByteArray listScene(const char *delegate, const ListSetup &setup)
{
    QByteArray scene = QByteArray(R"(
import QtQuick
import VeskChat
ListView {
    id: list
    width: 800
    height: 900
    cacheBuffer: CACHE
    reuseItems: REUSE
    boundsBehavior: Flickable.StopAtBounds
    delegate: )") +
        delegate + "\n}\n";
    return scene.replace("REUSE", setup.reuse ? "true" : "false")
        .replace("CACHE", QByteArray::number(setup.cache));
}

QByteArray standaloneScene(const char *delegate)
{
    return QByteArray("import QtQuick\nimport VeskChat\n") + delegate + "\n";
}

// Starts the kernel's count of the peak resident size afresh.
void resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// What the app's window does between frames: rows a list asked for ahead of
// time are made in a slice of the frame (Qt gives them a third of it).
class FrameIncubator : public QQmlIncubationController
{
public:
    static constexpr int kSliceMs = 1000 / 60 / 3;
    void betweenFrames()
    {
        if (incubatingObjectCount() > 0)
            incubateFor(kSliceMs);
    }
};

struct Result
{
    double createUs = 0; // one delegate, made outside a list
    double firstFrameMs = 0; // the list made and drawn once
    double p50 = 0, p95 = 0, p99 = 0, worst = 0;
    // The longest frame by the GUI thread's own CPU time: a frame long by
    // the wall clock but short by this waited for a core other processes held.
    double worstCpu = 0;
    int frames = 0;
    int over50 = 0;
    double peakMb = 0; // resident peak above the process before the list
    // Frame time per row a frame brought in (frames that brought none left
    // out), the mean over all frames, and the rows per frame.
    double rowP50 = 0, rowP95 = 0, rowMean = 0, rowsPerFrame = 0;
    double contentHeight = 0; // the rows' heights added up, as last shown, px
    QString backend;
};

// Runs one list in this process and prints its figures as one line.
// The plain list's row heights: written by a run of the chat's list, one
// height a line by row, read by the plain list's runs.
QString g_heightsFile;

// Items of `list` that show a row, by row.
QHash<int, QQuickItem *> rowItems(QQuickItem *list)
{
    QHash<int, QQuickItem *> items;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    if (!content)
        return items;
    for (QQuickItem *item : content->childItems()) {
        bool ok = false;
        const int index = item->property("index").toInt(&ok);
        if (ok && index >= 0 && item->isVisible())
            items.insert(index, item);
    }
    return items;
}

int runList(const QString &kind, int rows, int step, int width, int height, const ListSetup &setup)
{
    const bool bubbles = kind == u"bubbles"_s;
    const char *delegate = bubbles ? kBubbleDelegate : kTextDelegate;
    AppTheme::loadFonts();
    MemoryPictures pictures(bubbles ? makePictures(rows) : QHash<QString, QByteArray>());
    QQmlEngine engine;
    FrameIncubator incubator;
    if (setup.incubation)
        engine.setIncubationController(&incubator);
    engine.addImportPath(u"qrc:/qt/qml"_s);
    engine.setNetworkAccessManagerFactory(&pictures);
    RowModel model(makeRows(rows));
    if (!bubbles) {
        QFile file(g_heightsFile);
        QList<double> heights;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n'))
                heights.append(line.toDouble());
        }
        if (heights.size() < rows) {
            std::fprintf(stderr, "the plain list has no row heights from the chat's list (%s)\n",
                qPrintable(g_heightsFile));
            return 1;
        }
        model.setHeights(heights);
    }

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
            const bool plainRole = it.key() >= RowModel::kPlainRole;
            const bool wanted = bubbles ? !plainRole : plainRole || it.value() == "separator";
            if (wanted)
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
    const qint64 listBaseKb = bench::statusKiB("VmRSS");

    QQmlComponent listComponent(&engine);
    listComponent.setData(listScene(delegate, setup), QUrl::fromLocalFile(u"/bench/list.qml"_s));
    if (!listComponent.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(listComponent.errorString()));
        return 1;
    }
    // A frame is drawn as the app's window draws one: on the window's update
    // request (with no wait before it here), into its backing store.
    bool swapped = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&swapped] { swapped = true; });
    const auto drawFrame = [&] {
        swapped = false;
        window.update();
        QElapsedTimer guard;
        guard.start();
        while (!swapped && guard.elapsed() < 5000)
            QCoreApplication::processEvents();
    };

    timer.restart();
    auto *list = qobject_cast<QQuickItem *>(listComponent.beginCreate(engine.rootContext()));
    list->setProperty("model", QVariant::fromValue(static_cast<QObject *>(&model)));
    list->setParentItem(window.contentItem());
    list->setSize(QSizeF(width, height));
    listComponent.completeCreate();
    drawFrame();
    result.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    result.backend = bench::graphicsOf(window).replace(u' ', u'_');

    // Down to the end, then back up to the start, one step per frame.
    std::vector<double> frames;
    // Where each frame's time went: the scroll (the list placing, reusing
    // and making rows), drawing (the loop's events, polish, sync, render),
    // deleting what the frame let go of, and rows made ahead.
    struct Parts
    {
        double scroll, draw, events, ahead;
    };
    std::vector<Parts> parts;
    std::vector<double> frameCpu;
    // Rows each frame brought into the list (made or reused), and the height
    // each row had when last shown.
    std::vector<int> brought;
    QList<double> heights(rows, 0.0);
    QHash<int, QQuickItem *> before = rowItems(list);
    const auto threadCpuMs = [] {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    };
    // Frames over a 60 Hz frame of CPU (or VESK_BENCH_LONG_FRAME_MS), with the
    // monotonic time they started at, to find them in a profile (perf record
    // -k CLOCK_MONOTONIC).
    QStringList longFrames;
    bool thresholdSet = false;
    const double longFrameMs = qEnvironmentVariableIntValue("VESK_BENCH_LONG_FRAME_MS", &thresholdSet);
    const double longFrameLimit = thresholdSet && longFrameMs > 0 ? longFrameMs : 1000.0 / 60;
    const auto frame = [&](double y) {
        const double cpuStart = threadCpuMs();
        timespec startedAt {};
        clock_gettime(CLOCK_MONOTONIC, &startedAt);
        timer.restart();
        list->setProperty("contentY", y);
        const qint64 scrolled = timer.nsecsElapsed();
        drawFrame();
        const qint64 drawn = timer.nsecsElapsed();
        // What the event loop does between frames: delegates that left the
        // view are deleted. (Other events, such as pictures finishing, are
        // taken in the next frame's turn of the loop, before it draws: a
        // change they make is drawn once, in that frame.)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 turned = timer.nsecsElapsed();
        incubator.betweenFrames();
        const qint64 total = timer.nsecsElapsed();
        frames.push_back(double(total) / 1e6);
        frameCpu.push_back(threadCpuMs() - cpuStart);
        parts.push_back({double(scrolled) / 1e6, double(drawn - scrolled) / 1e6, double(turned - drawn) / 1e6,
            double(total - turned) / 1e6});
        // Outside the timed part: which rows are new in this frame.
        const QHash<int, QQuickItem *> after = rowItems(list);
        int fresh = 0;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (before.value(it.key()) != it.value())
                ++fresh;
            if (it.key() < rows)
                heights[it.key()] = it.value()->height();
        }
        brought.push_back(fresh);
        before = after;
        if (frameCpu.back() > longFrameLimit) {
            longFrames.append(
                u"%1 ms of CPU (scroll %2, draw %3), frame %4 at %5 s"_s.arg(frameCpu.back(), 0, 'f', 1)
                    .arg(parts.back().scroll, 0, 'f', 1)
                    .arg(parts.back().draw, 0, 'f', 1)
                    .arg(frames.size() - 1)
                    .arg(double(startedAt.tv_sec) + double(startedAt.tv_nsec) / 1e9, 0, 'f', 6));
        }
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
    // The slowest twentieth of the frames, taken apart (to standard error).
    {
        std::vector<size_t> order(frames.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frames[a] > frames[b]; });
        const size_t slow = std::max<size_t>(1, order.size() / 20);
        Parts sum {0, 0, 0, 0};
        for (size_t i = 0; i < slow && i < order.size(); ++i) {
            const Parts &p = parts[order[i]];
            sum = {sum.scroll + p.scroll, sum.draw + p.draw, sum.events + p.events, sum.ahead + p.ahead};
        }
        const double n = double(std::min(slow, order.size()));
        std::fprintf(stderr,
            "%s: slowest %zu frames, mean ms: scroll %.2f, draw %.2f (events, polish, sync, render), "
            "deletes %.2f, rows ahead %.2f\n",
            qPrintable(kind), slow, sum.scroll / n, sum.draw / n, sum.events / n, sum.ahead / n);
    }
    for (const QString &line : std::as_const(longFrames))
        std::fprintf(stderr, "%s: long frame: %s\n", qPrintable(kind), qPrintable(line));
    std::vector<double> perRow;
    double broughtTotal = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (brought[i] > 0)
            perRow.push_back(frames[i] / brought[i]);
        broughtTotal += brought[i];
    }
    result.rowP50 = bench::percentile(perRow, 0.50);
    result.rowP95 = bench::percentile(perRow, 0.95);
    result.rowsPerFrame = frames.empty() ? 0 : broughtTotal / double(frames.size());
    result.rowMean = broughtTotal > 0 ? std::accumulate(frames.begin(), frames.end(), 0.0) / broughtTotal : 0;
    if (bubbles && !g_heightsFile.isEmpty()) {
        QFile file(g_heightsFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (double h : std::as_const(heights))
                file.write(QByteArray::number(h) + '\n');
        }
    }
    result.contentHeight = std::accumulate(heights.cbegin(), heights.cend(), 0.0);
    result.frames = int(frames.size());
    result.p50 = bench::percentile(frames, 0.50);
    result.p95 = bench::percentile(frames, 0.95);
    result.p99 = bench::percentile(frames, 0.99);
    result.worst = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    result.over50 = int(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50; }));
    result.worstCpu = frameCpu.empty() ? 0 : *std::max_element(frameCpu.begin(), frameCpu.end());
    result.peakMb = double(bench::statusKiB("VmHWM") - listBaseKb) / 1024.0;
    delete list;

    std::printf("%s %.1f %.2f %.3f %.3f %.3f %.3f %d %d %.1f %s %.3f %.4f %.4f %.4f %.2f %.0f\n",
        qPrintable(kind), result.createUs, result.firstFrameMs, result.p50, result.p95, result.p99,
        result.worst, result.frames, result.over50, result.peakMb, qPrintable(result.backend),
        result.worstCpu, result.rowP50, result.rowP95, result.rowMean, result.rowsPerFrame,
        result.contentHeight);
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
    const bench::Renderer renderer = bench::chooseRenderer(argc, argv);
    // Frames follow each other with no pause: a frame's time is its work.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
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
    ListSetup setup;
    setup.cache = std::max(0, option(u"--cache"_s, kChatListCacheBuffer));
    setup.reuse = !args.contains(u"--no-reuse"_s);
    setup.incubation = !args.contains(u"--no-incubation"_s);
    const int runs = std::max(1, option(u"--runs"_s, 3));
    if (const qsizetype at = args.indexOf(u"--heights"_s); at >= 0)
        g_heightsFile = args.value(at + 1);

    if (args.value(0) == u"--child"_s)
        return runList(args.value(1), rows, step, width, height, setup);

    QTemporaryDir scratch;
    g_heightsFile = scratch.filePath(u"row-heights"_s);
    QStringList passOn {u"--rows"_s, QString::number(rows), u"--step"_s, QString::number(step), u"--width"_s,
        QString::number(width), u"--height"_s, QString::number(height), u"--cache"_s,
        QString::number(setup.cache), u"--heights"_s, g_heightsFile};
    if (!setup.reuse)
        passOn.append(u"--no-reuse"_s);
    if (!setup.incubation)
        passOn.append(u"--no-incubation"_s);
    std::printf(
        "message_list: %d rows, %d px per frame, window %dx%d, rows %s, cacheBuffer %d px, rows ahead "
        "made %s, renderer %s; %d runs of each list, alternating, each in its own process\n",
        rows, step, width, height, setup.reuse ? "reused" : "made anew", setup.cache,
        setup.incubation ? "between frames" : "when needed", bench::rendererName(renderer), runs);
    std::printf("the plain list shows the same texts in plain Text items (day label, sender, quote, body or "
                "file name, time and reactions), each row as high as the chat list's own\n");
    bench::printLoadAverage("before");
    // Figures per run, by their place in a child's line: creation, first
    // frame, p50, p95, p99, worst, frames, over 50 ms, peak memory, (renderer,
    // worst CPU), per row p50, p95, mean, rows per frame, list length.
    constexpr int kFields = 17;
    std::vector<std::vector<double>> text(kFields), bubbles(kFields);
    QString backend;
    double textWorstCpu = 0, bubblesWorstCpu = 0;
    for (int run = 0; run < runs; ++run) {
        // The chat's list first: its run gives the plain list its row heights.
        const auto b = runChild(u"bubbles"_s, passOn);
        const auto a = b ? runChild(u"text"_s, passOn) : std::nullopt;
        if (!a || !b || a->size() < kFields || b->size() < kFields) {
            std::fputs("message_list: a list run failed\n", stderr);
            return 1;
        }
        for (int i = 1; i < kFields; ++i) {
            if (i == 10 || i == 11)
                continue;
            text[i].push_back(a->at(i).toDouble());
            bubbles[i].push_back(b->at(i).toDouble());
        }
        backend = b->at(10);
        textWorstCpu = std::max(textWorstCpu, a->at(11).toDouble());
        bubblesWorstCpu = std::max(bubblesWorstCpu, b->at(11).toDouble());
    }
    // The median run for each figure; the worst frame and the frames over
    // 50 ms are over all runs.
    const auto figure = [](const std::vector<double> &values, int i) {
        if (i == 6)
            return *std::max_element(values.begin(), values.end());
        if (i == 8)
            return std::accumulate(values.begin(), values.end(), 0.0);
        return bench::percentile(values, 0.5);
    };
    std::printf("%-30s %14s %14s %8s\n", "", "plain Text", "ChatMessageRow", "ratio");
    const std::vector<std::pair<int, const char *>> labels {{1, "delegate creation us"},
        {2, "first frame ms"}, {3, "frame p50 ms"}, {4, "frame p95 ms"}, {5, "frame p99 ms"},
        {6, "worst frame ms"}, {12, "per row brought in p50 ms"}, {13, "per row brought in p95 ms"},
        {14, "per row, all frames ms"}, {15, "rows brought in per frame"}, {16, "list length px"},
        {7, "frames"}, {8, "frames over 50 ms"}, {9, "peak memory MB"}};
    for (const auto &[i, label] : labels) {
        const double a = figure(text[size_t(i)], i);
        const double b = figure(bubbles[size_t(i)], i);
        if (i == 7 || i == 8 || i == 16)
            std::printf("%-30s %14.0f %14.0f\n", label, a, b);
        else
            std::printf("%-30s %14.3f %14.3f %7.2fx\n", label, a, b, a > 0 ? b / a : 0.0);
    }
    std::printf("frame p95 per run ms: ");
    for (int run = 0; run < runs; ++run)
        std::printf("%s%.2f / %.2f", run ? ", " : "", text[4][size_t(run)], bubbles[4][size_t(run)]);
    // The plain list's own p95 moves from run to run on a busy machine: the
    // ratio of each pair, and the chat list against the plain list's
    // quickest run, show how far the median ratio rides on that.
    std::vector<double> pairRatios;
    for (int run = 0; run < runs; ++run)
        pairRatios.push_back(bubbles[13][size_t(run)] / std::max(1e-9, text[13][size_t(run)]));
    std::printf("\nper row p95 ratio per run: ");
    for (int run = 0; run < runs; ++run)
        std::printf("%s%.2fx", run ? ", " : "", pairRatios[size_t(run)]);
    const double quickestText = *std::min_element(text[13].begin(), text[13].end());
    std::printf(" (highest %.2fx; median chat list against the plain list's quickest run %.2fx)",
        *std::max_element(pairRatios.begin(), pairRatios.end()),
        figure(bubbles[13], 13) / std::max(1e-9, quickestText));
    std::printf(
        "\nworst frame by the GUI thread's CPU time ms: %.3f / %.3f\n", textWorstCpu, bubblesWorstCpu);
    std::printf("renderer: %s\n", qPrintable(QString(backend).replace(u'_', u' ')));
    bench::printLoadAverage("after");
    const double rowRatio = figure(bubbles[13], 13) / std::max(1e-9, figure(text[13], 13));
    const double frameRatio = figure(bubbles[4], 4) / std::max(1e-9, figure(text[4], 4));
    const double memory = figure(bubbles[9], 9) - figure(text[9], 9);
    // A frame counts as the app's by the GUI thread's CPU time: one long by
    // the wall clock alone waited for a core that other processes held.
    std::printf(
        "goals: per-row cost p95 <= 1.5x the plain list's -> %.2fx (%s; per frame %.2fx); no frame over "
        "16 ms of GUI-thread CPU -> worst %.1f ms (%s), %.1f ms by the wall clock; memory above it <= "
        "40 MB -> %.1f MB (%s)\n",
        rowRatio, rowRatio <= 1.5 ? "met" : "not met", frameRatio, bubblesWorstCpu,
        bubblesWorstCpu <= 16 ? "met" : "not met", figure(bubbles[6], 6), memory,
        memory <= 40 ? "met" : "not met");
    return 0;
}
