#include "viewmodels/draft_store.h"

#include "logging.h"
#include "viewmodels/user_files.h"

#include <QCoreApplication>
#include <QFile>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

using namespace Qt::Literals::StringLiterals;

namespace {

// The reply target in the shape the server sends messages, so that reading it
// back goes through MessageDto's own tolerant parsing.
boost::json::object replyJson(const MessageDto &m)
{
    boost::json::object json;
    json["id"] = m.id.toStdString();
    json["conversationId"] = m.conversationId.toStdString();
    json["senderId"] = m.senderId.toStdString();
    json["senderName"] = m.senderName.toStdString();
    json["content"] = m.content.toStdString();
    json["type"] = int(m.type);
    // UTC with milliseconds, so the text does not depend on the local zone: 09:30:00.250 at UTC+7
    // is written as 02:30:00.250Z.
    json["sentAt"] = m.sentAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
    // Only the first attachment is kept; a message with none has no "attachment" key.
    if (!m.attachments.isEmpty())
        json["attachment"] = m.attachments.constFirst().toJson();
    return json;
}

QByteArray serialize(const QHash<QString, Draft> &drafts)
{
    boost::json::object root;
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it) {
        boost::json::object entry;
        entry["text"] = it->text.toStdString();
        if (it->replyTo)
            entry["replyTo"] = replyJson(*it->replyTo);
        root[it.key().toStdString()] = std::move(entry);
    }
    return QByteArray::fromStdString(boost::json::serialize(root));
}

QHash<QString, Draft> parse(const QByteArray &bytes)
{
    QHash<QString, Draft> drafts;
    boost::system::error_code error;
    const boost::json::value root = boost::json::parse(bytes.toStdString(), error);
    if (error || !root.is_object())
        return drafts;
    for (const auto &member : root.as_object()) {
        if (!member.value().is_object())
            continue;
        const boost::json::object &entry = member.value().as_object();
        Draft draft;
        if (const auto *text = entry.if_contains("text"); text && text->is_string()) {
            draft.text = QString::fromStdString(std::string(text->as_string()));
            // No composer holds more, and the field would freeze laying out a
            // long unbroken word each time the conversation opens.
            if (draft.text.size() > kMaxMessageLength) {
                qCWarning(lcChat) << "A draft longer than a message may be was left out:" << draft.text.size()
                                  << "characters";
                continue;
            }
        }
        if (const auto *reply = entry.if_contains("replyTo"); reply && reply->is_object()) {
            try {
                draft.replyTo = MessageDto::fromJson(reply->as_object());
            } catch (const std::exception &e) {
                qCWarning(lcChat) << "Unreadable reply target in a draft" << e.what();
            }
        }
        if (!draft.isEmpty())
            drafts.insert(QString::fromStdString(std::string(member.key())), draft);
    }
    return drafts;
}

} // namespace

DraftStore::DraftStore(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
    m_writer.setMaxThreadCount(1);
    m_writeTimer.setSingleShot(true);
    connect(&m_writeTimer, &QTimer::timeout, this, &DraftStore::writePending);
    // Written as the event loop ends, before any window or service is torn
    // down: whatever happens after it, nothing the user typed is lost.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DraftStore::flush);
}

DraftStore::~DraftStore()
{
    flush();
}

QString DraftStore::fileOf(const QString &userId) const
{
    return user_files::fileOf(m_directory, u"drafts"_s, userId);
}

// The reference points into m_users, so use it before anything is inserted there or removed. A
// missing file yields an empty map, which is cached as well, so the disk is not tried again on
// each call.
QHash<QString, Draft> &DraftStore::loaded(const QString &userId)
{
    auto it = m_users.find(userId);
    if (it == m_users.end()) {
        // A user's drafts are read once, when first needed; the file is small.
        QHash<QString, Draft> drafts;
        QFile file(fileOf(userId));
        if (file.open(QIODevice::ReadOnly))
            drafts = parse(file.readAll());
        it = m_users.insert(userId, drafts);
    }
    return *it;
}

Draft DraftStore::draft(const QString &userId, const QString &conversationId)
{
    if (userId.isEmpty())
        return {};
    return loaded(userId).value(conversationId);
}

void DraftStore::setDraft(const QString &userId, const QString &conversationId, const Draft &draft)
{
    if (userId.isEmpty() || conversationId.isEmpty())
        return;
    QHash<QString, Draft> &drafts = loaded(userId);
    if (draft.text.size() > kMaxMessageLength) {
        // Never kept: it would be refused when read back.
        qCWarning(lcChat) << "A draft longer than a message may be is not kept:" << draft.text.size()
                          << "characters";
        if (!drafts.remove(conversationId))
            return;
    } else if (draft.isEmpty()) {
        if (!drafts.remove(conversationId))
            return;
    } else {
        drafts.insert(conversationId, draft);
    }
    m_dirty.insert(userId);
    if (!m_writeTimer.isActive())
        m_writeTimer.start(writeDelayMs);
    Q_EMIT draftChanged(userId, conversationId);
}

void DraftStore::forgetUser(const QString &userId)
{
    if (userId.isEmpty())
        return;
    // Known to hold nothing: read now, the file not yet removed would bring
    // the drafts back.
    m_users.insert(userId, {});
    m_dirty.remove(userId);
    const QString path = fileOf(userId);
    // After any write of this file still queued.
    m_writer.start([path] { QFile::remove(path); });
}

void DraftStore::writePending()
{
    m_writeTimer.stop();
    if (m_dirty.isEmpty())
        return;
    user_files::makePrivateFolder(m_directory);
    for (const QString &userId : std::as_const(m_dirty)) {
        const QString path = fileOf(userId);
        const QHash<QString, Draft> &drafts = m_users.value(userId);
        ++m_writesStarted;
        if (drafts.isEmpty()) {
            m_writer.start([path] { QFile::remove(path); });
            continue;
        }
        m_writer.start([path, bytes = serialize(drafts)] { user_files::savePrivate(path, bytes); });
    }
    m_dirty.clear();
}

void DraftStore::flush()
{
    // Queue first, then wait: the other way round, the writes just started would not be waited
    // for.
    writePending();
    m_writer.waitForDone();
}
