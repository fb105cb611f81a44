/*
 * Remembers which conversations each user has muted, in one JSON array file per user. Reads go
 * through loaded, which fills the m_users cache from disk on first use. setMuted and forgetUser
 * change the cache at once and queue the file work on m_writer, so the cache, not the file, holds
 * the current answer while a job waits.
 */
#include "viewmodels/mute_store.h"

#include "logging.h"
#include "viewmodels/user_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file of any other shape is read as no choice at all: notifications come
// back on, nothing worse.
QSet<QString> parse(const QByteArray &bytes)
{
    QSet<QString> ids;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray()) {
        if (!bytes.isEmpty())
            qCWarning(lcChat) << "Unreadable list of muted conversations";
        return ids;
    }
    for (const QJsonValue &id : document.array()) {
        if (id.isString() && !id.toString().isEmpty())
            ids.insert(id.toString());
    }
    return ids;
}

QByteArray serialize(const QSet<QString> &ids)
{
    QStringList sorted(ids.cbegin(), ids.cend());
    // A QSet has no fixed order; sorting makes equal sets give equal bytes.
    sorted.sort();
    return QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact);
}

} // namespace

MuteStore::MuteStore(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
    // One thread runs the queued jobs in the order they were started, so an older write cannot
    // land after a newer one or after a removal.
    m_writer.setMaxThreadCount(1);
}

MuteStore::~MuteStore()
{
    flush();
}

QString MuteStore::fileOf(const QString &userId) const
{
    return user_files::fileOf(m_directory, u"muted"_s, userId);
}

const QSet<QString> &MuteStore::loaded(const QString &userId) const
{
    auto it = m_users.find(userId);
    if (it == m_users.end()) {
        QSet<QString> ids;
        QFile file(fileOf(userId));
        if (file.open(QIODevice::ReadOnly))
            ids = parse(file.readAll());
        // A missing or unreadable file is cached as an empty set too, so the disk is read once per
        // user.
        it = m_users.insert(userId, ids);
    }
    return *it;
}

bool MuteStore::isMuted(const QString &userId, const QString &conversationId) const
{
    return !userId.isEmpty() && loaded(userId).contains(conversationId);
}

void MuteStore::setMuted(const QString &userId, const QString &conversationId, bool muted)
{
    // The isMuted call also loads the user's set. Without it, m_users[userId] below could create
    // an empty set, and saving that would lose the choices on disk.
    if (userId.isEmpty() || conversationId.isEmpty() || isMuted(userId, conversationId) == muted)
        return;
    QSet<QString> &ids = m_users[userId];
    if (muted)
        ids.insert(conversationId);
    else
        ids.remove(conversationId);
    const QString path = fileOf(userId);
    if (ids.isEmpty()) {
        m_writer.start([path] { QFile::remove(path); });
    } else {
        // The job gets copies and bytes serialized here, so the writer thread never touches the
        // cache.
        m_writer.start([directory = m_directory, path, bytes = serialize(ids)] {
            user_files::makePrivateFolder(directory);
            user_files::savePrivate(path, bytes);
        });
    }
    Q_EMIT mutedChanged(userId, conversationId);
}

void MuteStore::forgetUser(const QString &userId)
{
    if (userId.isEmpty())
        return;
    // Known to hold nothing: read now, the file not yet removed would bring
    // the choices back.
    m_users.insert(userId, {});
    const QString path = fileOf(userId);
    // After any write of this file still queued.
    m_writer.start([path] { QFile::remove(path); });
}
