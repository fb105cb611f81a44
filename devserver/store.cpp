/*
 * Keeps the server's users, sessions, conversations, messages and attachments in one SQLite
 * database, on a connection of its own. open() has to come first: it creates the tables, loads the
 * users into m_users and picks up the message clock. After that, user lookups read the cache and
 * the rest goes to SQL through run(), so a change to a user has to reach both the table and the
 * cache. Each column list pairs with a read function that relies on its order. The overloads near
 * the end take many ids and answer them with a single statement.
 */
#include "store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {
// open() runs these on each start, so every statement has to be harmless when its table or index
// already exists. For the same reason a column added here does not appear in a database file made
// earlier. The primary keys carry rules too: one membership per user and conversation, one
// reaction per user and message, one pin per message.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, username TEXT UNIQUE NOT NULL, "
    "display_name TEXT NOT NULL, email TEXT, password_hash TEXT, sso_digest TEXT, avatar_path TEXT, "
    "department TEXT, division TEXT)",
    "CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, "
    "revoked INTEGER NOT NULL DEFAULT 0, created_ms INTEGER)",
    "CREATE TABLE IF NOT EXISTS refresh_tokens (digest TEXT PRIMARY KEY, user_id INTEGER NOT NULL, "
    "session_id INTEGER NOT NULL, expires_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS conversations (id INTEGER PRIMARY KEY, type INTEGER NOT NULL, name TEXT, "
    "avatar_path TEXT, is_locked INTEGER NOT NULL DEFAULT 0, source_type TEXT, source_code TEXT, "
    "created_ms INTEGER)",
    "CREATE TABLE IF NOT EXISTS members (conversation_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
    "is_admin INTEGER NOT NULL DEFAULT 0, hidden INTEGER NOT NULL DEFAULT 0, last_read_id INTEGER NOT NULL "
    "DEFAULT 0, joined_ms INTEGER, PRIMARY KEY (conversation_id, user_id))",
    "CREATE INDEX IF NOT EXISTS members_by_user ON members (user_id)",
    "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, conversation_id INTEGER NOT NULL, "
    "sender_id INTEGER NOT NULL, content TEXT, type INTEGER NOT NULL, sent_ms INTEGER NOT NULL, "
    "is_edited INTEGER NOT NULL DEFAULT 0, is_deleted INTEGER NOT NULL DEFAULT 0, attachment_id TEXT, "
    "reply_to_id INTEGER)",
    "CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages (conversation_id, sent_ms)",
    "CREATE TABLE IF NOT EXISTS reactions (message_id INTEGER NOT NULL, user_id INTEGER NOT NULL, "
    "emoji TEXT NOT NULL, at_ms INTEGER, PRIMARY KEY (message_id, user_id))",
    "CREATE TABLE IF NOT EXISTS pins (message_id INTEGER PRIMARY KEY, conversation_id INTEGER NOT NULL, "
    "pinned_by INTEGER, pinned_ms INTEGER)",
    "CREATE TABLE IF NOT EXISTS attachments (id TEXT PRIMARY KEY, file_name TEXT, content_type TEXT, "
    "size_bytes INTEGER, storage_path TEXT, owner_id INTEGER, conversation_id INTEGER)",
};

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Reads by position, so the order must stay that of messageColumns. NULL turns into the empty
// value of the type: no attachment gives an empty string and no reply gives 0, the reverse of what
// insertMessage writes.
MessageRow readMessage(const QSqlQuery &q)
{
    MessageRow row;
    row.id = q.value(0).toLongLong();
    row.conversationId = q.value(1).toLongLong();
    row.senderId = q.value(2).toLongLong();
    row.content = q.value(3).toString();
    row.type = static_cast<MessageKind>(q.value(4).toInt());
    row.sentMs = q.value(5).toLongLong();
    row.isEdited = q.value(6).toBool();
    row.isDeleted = q.value(7).toBool();
    row.attachmentId = q.value(8).toString();
    row.replyToId = q.value(9).toLongLong();
    return row;
}

// The positions follow conversationColumns; a column added in the middle there shifts every index
// after it here.
ConversationRow readConversation(const QSqlQuery &q)
{
    ConversationRow row;
    row.id = q.value(0).toLongLong();
    row.type = static_cast<ConversationKind>(q.value(1).toInt());
    row.name = q.value(2).toString();
    row.avatarPath = q.value(3).toString();
    row.isLocked = q.value(4).toBool();
    row.sourceType = q.value(5).toString();
    row.sourceCode = q.value(6).toString();
    row.createdMs = q.value(7).toLongLong();
    return row;
}

// The positions follow attachmentColumns, and both the single and the many-ids lookup depend on
// that.
AttachmentRow readAttachment(const QSqlQuery &q)
{
    AttachmentRow row;
    row.id = q.value(0).toString();
    row.fileName = q.value(1).toString();
    row.contentType = q.value(2).toString();
    row.sizeBytes = q.value(3).toLongLong();
    row.storagePath = q.value(4).toString();
    row.ownerId = q.value(5).toLongLong();
    row.conversationId = q.value(6).toLongLong();
    return row;
}

// Many ids go into one statement as one bound JSON array, read back with json_each: no limit on
// how many, and no SQL text built from values.
QString jsonIds(const QList<qint64> &ids)
{
    // Ids 7 and 9 become the text "[7,9]". An empty list becomes "[]", from which json_each yields
    // no rows, so the callers need no special case for it.
    QJsonArray array;
    for (qint64 id : ids)
        array.append(id);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The same for text ids. The JSON writer takes care of quotes and backslashes inside them.
QString jsonIds(const QStringList &ids)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

// These lists are shared by the single and the many-ids queries, so that one read function serves
// both.
const auto conversationColumns =
    u"id, type, name, avatar_path, is_locked, source_type, source_code, created_ms"_s;
const auto attachmentColumns =
    u"id, file_name, content_type, size_bytes, storage_path, owner_id, conversation_id"_s;
const auto messageColumns = u"id, conversation_id, sender_id, content, type, sent_ms, is_edited, is_deleted, "
                            "attachment_id, reply_to_id"_s;
} // namespace

// Qt keeps database connections in a table by name for the whole process. A fresh UUID in the name
// lets several stores exist side by side without one replacing the connection of another.
Store::Store()
    : m_connectionName(u"devserver-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{ }

Store::~Store()
{
    // The order matters: removeDatabase expects that nobody holds the connection any more, so the
    // member is first closed and then overwritten with an empty handle. With m_db still referring
    // to it, Qt would warn that the connection is in use.
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Prepares the store for use and has to succeed before any other call. On failure it returns false
// with the database's own message in `error`.
bool Store::open(const QString &databasePath, QString *error)
{
    m_db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connectionName);
    m_db.setDatabaseName(databasePath);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // With a write-ahead log, readers of a database file are not blocked by a writer. In that mode
    // synchronous=NORMAL syncs less often: a power cut may lose the latest commits but does not
    // corrupt the file.
    run(u"PRAGMA journal_mode=WAL"_s);
    run(u"PRAGMA synchronous=NORMAL"_s);
    run(u"PRAGMA foreign_keys=ON"_s);
    for (const char *statement : schema) {
        QSqlQuery q(m_db);
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = q.lastError().text();
            return false;
        }
    }
    // The select order and the indexes below belong together. From here on the user lookups answer
    // from m_users, so a row changed in the table by other means stays unnoticed until the next
    // open().
    QSqlQuery q = run(u"SELECT id, username, display_name, email, password_hash, sso_digest, avatar_path, "
                      "department, division FROM users"_s);
    while (q.next()) {
        UserRow u;
        u.id = q.value(0).toLongLong();
        u.username = q.value(1).toString();
        u.displayName = q.value(2).toString();
        u.email = q.value(3).toString();
        u.passwordHash = q.value(4).toString();
        u.ssoDigest = q.value(5).toString();
        u.avatarPath = q.value(6).toString();
        u.department = q.value(7).toString();
        u.division = q.value(8).toString();
        m_users[u.id] = u;
    }
    // Continues the message clock of an earlier run, so that new messages sort after stored ones
    // even if the system clock was set back. MAX over an empty table gives one row holding NULL,
    // which reads as 0.
    QSqlQuery last = run(u"SELECT MAX(sent_ms) FROM messages"_s);
    if (last.next())
        m_lastSentMs = last.value(0).toLongLong();
    return true;
}

// Statements between beginBatch and endBatch become one transaction, which spares a separate
// commit for each of many inserts.
void Store::beginBatch()
{
    m_db.transaction();
}

void Store::endBatch()
{
    m_db.commit();
}

// Runs one statement with its values bound to the question marks in order, so the list must match
// them in number and sequence. A failure is logged and not reported to the caller: the returned
// query then has no rows, which the read methods treat like "nothing found".
QSqlQuery Store::run(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(m_db);
    q.prepare(sql);
    for (const QVariant &value : binds)
        q.addBindValue(value);
    if (!q.exec())
        qWarning("devserver: SQL failed: %s (%s)", qPrintable(q.lastError().text()), qPrintable(sql));
    return q;
}

// ---- users

qint64 Store::createUser(UserRow user)
{
    QSqlQuery q =
        run(u"INSERT INTO users (username, display_name, email, password_hash, sso_digest, avatar_path, "
            "department, division) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {user.username, user.displayName, user.email, user.passwordHash, user.ssoDigest, user.avatarPath,
                user.department, user.division});
    // The id is assigned by SQLite and put into the copy before that goes into the cache, so the
    // cached row and the table row carry the same id.
    user.id = q.lastInsertId().toLongLong();
    m_users[user.id] = user;
    return user.id;
}

// Returns null for an unknown id. The pointer leads into the cache, not to a copy, so a later
// setAvatar shows through it.
const UserRow *Store::user(qint64 id) const
{
    const auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &it->second;
}

// Walks the cache and ignores case, so "Demo" finds the user "demo".
const UserRow *Store::userByUsername(const QString &username) const
{
    for (const auto &[id, u] : m_users) {
        if (u.username.compare(username, Qt::CaseInsensitive) == 0)
            return &u;
    }
    return nullptr;
}

const UserRow *Store::userBySsoDigest(const QString &digest) const
{
    // A user without an SSO token has an empty digest, so without this check an empty argument
    // would find the first such user.
    if (digest.isEmpty())
        return nullptr;
    for (const auto &[id, u] : m_users) {
        if (u.ssoDigest == digest)
            return &u;
    }
    return nullptr;
}

// The list holds pointers into the cache, so no user data is copied and the caller must not delete
// them.
QList<const UserRow *> Store::users() const
{
    QList<const UserRow *> out;
    for (const auto &entry : m_users)
        out.append(&entry.second);
    return out;
}

// Table and cache are both updated: the first for the next start, the second for every lookup in
// this run.
void Store::setAvatar(qint64 userId, const QString &avatarPath)
{
    run(u"UPDATE users SET avatar_path = ? WHERE id = ?"_s, {avatarPath, userId});
    if (const auto it = m_users.find(userId); it != m_users.end())
        it->second.avatarPath = avatarPath;
}

// ---- sessions

qint64 Store::createSession(qint64 userId)
{
    // The revoked column is left to its default of 0, so a session is active from the moment it is
    // created.
    return run(u"INSERT INTO sessions (user_id, created_ms) VALUES (?, ?)"_s, {userId, nowMs()})
        .lastInsertId()
        .toLongLong();
}

// A session id that is not in the table counts as inactive, just like a revoked one.
bool Store::isSessionActive(qint64 sessionId)
{
    QSqlQuery q = run(u"SELECT revoked FROM sessions WHERE id = ?"_s, {sessionId});
    return q.next() && !q.value(0).toBool();
}

// Ends the session and also spends all its refresh tokens, so that none of them can be turned into
// new access. The row stays, marked as revoked.
void Store::revokeSession(qint64 sessionId)
{
    run(u"UPDATE sessions SET revoked = 1 WHERE id = ?"_s, {sessionId});
    run(u"UPDATE refresh_tokens SET used = 1 WHERE session_id = ?"_s, {sessionId});
}

void Store::addRefreshToken(const QString &digest, qint64 userId, qint64 sessionId, qint64 expiresMs)
{
    // The caller passes the digest, not the token. The used column starts at its default of 0,
    // which is what makes the token good for one exchange.
    run(u"INSERT INTO refresh_tokens (digest, user_id, session_id, expires_ms) VALUES (?, ?, ?, ?)"_s,
        {digest, userId, sessionId, expiresMs});
}

// Exchanges a refresh token, which works at most once. It succeeds only for a token that is known,
// unused and unexpired and whose session is still active. For a known token the two ids are filled
// in even when the answer is false; for an unknown one they are left untouched.
bool Store::consumeRefreshToken(const QString &digest, qint64 *userId, qint64 *sessionId)
{
    QSqlQuery q =
        run(u"SELECT user_id, session_id, expires_ms, used FROM refresh_tokens WHERE digest = ?"_s, {digest});
    if (!q.next())
        return false;
    *userId = q.value(0).toLongLong();
    *sessionId = q.value(1).toLongLong();
    // The verdict is formed from the row as it was read, before the update below marks the token
    // as used. A token expiring exactly now is already refused.
    const bool usable = !q.value(3).toBool() && q.value(2).toLongLong() > nowMs();
    // The token is spent whatever the verdict, so a refused one cannot succeed later either.
    run(u"UPDATE refresh_tokens SET used = 1 WHERE digest = ?"_s, {digest});
    return usable && isSessionActive(*sessionId);
}

// Only looks up which session a token belongs to. It neither spends the token nor checks its
// expiry or use, so the result says nothing about whether the token could still be exchanged.
std::optional<qint64> Store::sessionOfRefreshToken(const QString &digest)
{
    QSqlQuery q = run(u"SELECT session_id FROM refresh_tokens WHERE digest = ?"_s, {digest});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// ---- conversations

qint64 Store::createConversation(const ConversationRow &row)
{
    // A createdMs of 0 means "now"; any other value is stored as given, which allows conversations
    // dated in the past. Members are not added here but through addMember.
    return run(u"INSERT INTO conversations (type, name, avatar_path, is_locked, source_type, source_code, "
               "created_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
        {static_cast<int>(row.type), row.name, row.avatarPath, row.isLocked ? 1 : 0, row.sourceType,
            row.sourceCode, row.createdMs ? row.createdMs : nowMs()})
        .lastInsertId()
        .toLongLong();
}

std::optional<ConversationRow> Store::conversation(qint64 id)
{
    QSqlQuery q =
        run(QString(u"SELECT "_s + conversationColumns + u" FROM conversations WHERE id = ?"_s), {id});
    if (!q.next())
        return std::nullopt;
    return readConversation(q);
}

void Store::renameConversation(qint64 id, const QString &name)
{
    run(u"UPDATE conversations SET name = ? WHERE id = ?"_s, {name, id});
}

void Store::setLocked(qint64 id, bool locked)
{
    run(u"UPDATE conversations SET is_locked = ? WHERE id = ?"_s, {locked ? 1 : 0, id});
}

// Joins the members table twice, once for each user, so a conversation qualifies only when both
// belong to it. The order of the two arguments makes no difference.
std::optional<qint64> Store::findDirect(qint64 a, qint64 b)
{
    QSqlQuery q = run(u"SELECT c.id FROM conversations c JOIN members m1 ON m1.conversation_id = c.id AND "
                      "m1.user_id = ? JOIN members m2 ON m2.conversation_id = c.id AND m2.user_id = ? "
                      "WHERE c.type = 0 LIMIT 1"_s,
        {a, b});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

// Type and code have to match together, since the same code may occur under different types.
std::optional<qint64> Store::findSource(const QString &type, const QString &code)
{
    QSqlQuery q = run(
        u"SELECT id FROM conversations WHERE source_type = ? AND source_code = ? LIMIT 1"_s, {type, code});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toLongLong();
}

void Store::addMember(qint64 conversationId, qint64 userId, bool isAdmin)
{
    // A new member starts with everything before joining counted as read.
    QSqlQuery last =
        run(u"SELECT COALESCE(MAX(id), 0) FROM messages WHERE conversation_id = ?"_s, {conversationId});
    // If the newest message has id 57, the member starts with last_read_id 57 and only 58 and
    // later can count as unread. In an empty conversation the start is 0.
    const qint64 lastId = last.next() ? last.value(0).toLongLong() : 0;
    // Adding someone who is already a member replaces the whole row: the admin flag takes the new
    // value, the conversation becomes visible again, and the read mark and joining time start
    // afresh.
    run(u"INSERT OR REPLACE INTO members (conversation_id, user_id, is_admin, hidden, last_read_id, "
        u"joined_ms) "
        "VALUES (?, ?, ?, 0, ?, ?)"_s,
        {conversationId, userId, isAdmin ? 1 : 0, lastId, nowMs()});
}

// Only the membership goes, along with its read mark and hidden flag. The messages the user wrote
// stay in the conversation.
void Store::removeMember(qint64 conversationId, qint64 userId)
{
    run(u"DELETE FROM members WHERE conversation_id = ? AND user_id = ?"_s, {conversationId, userId});
}

// Changes existing members only; for a user who is not in the conversation the update matches no
// row.
void Store::setAdmin(qint64 conversationId, qint64 userId, bool isAdmin)
{
    run(u"UPDATE members SET is_admin = ? WHERE conversation_id = ? AND user_id = ?"_s,
        {isAdmin ? 1 : 0, conversationId, userId});
}

// Oldest member first. People added within the same millisecond are ordered by user id, so the
// list comes out the same each time.
QList<MemberRow> Store::members(qint64 conversationId)
{
    QList<MemberRow> out;
    QSqlQuery q = run(u"SELECT user_id, is_admin, joined_ms FROM members WHERE conversation_id = ? "
                      "ORDER BY joined_ms, user_id"_s,
        {conversationId});
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toBool(), q.value(2).toLongLong()});
    return out;
}

// A lighter form of members() for callers that need only the ids; the order is not defined.
QList<qint64> Store::memberIds(qint64 conversationId)
{
    QList<qint64> out;
    QSqlQuery q = run(u"SELECT user_id FROM members WHERE conversation_id = ?"_s, {conversationId});
    while (q.next())
        out.append(q.value(0).toLongLong());
    return out;
}

// Doubles as the membership test: an empty result means the user is not in the conversation.
std::optional<MemberRow> Store::member(qint64 conversationId, qint64 userId)
{
    QSqlQuery q =
        run(u"SELECT user_id, is_admin, joined_ms FROM members WHERE conversation_id = ? AND user_id = ?"_s,
            {conversationId, userId});
    if (!q.next())
        return std::nullopt;
    return MemberRow {q.value(0).toLongLong(), q.value(1).toBool(), q.value(2).toLongLong()};
}

// The flag sits on the membership row, so hiding a conversation leaves it visible to the other
// members.
void Store::setHidden(qint64 conversationId, qint64 userId, bool hidden)
{
    run(u"UPDATE members SET hidden = ? WHERE conversation_id = ? AND user_id = ?"_s,
        {hidden ? 1 : 0, conversationId, userId});
}

void Store::unhideForAll(qint64 conversationId)
{
    run(u"UPDATE members SET hidden = 0 WHERE conversation_id = ? AND hidden = 1"_s, {conversationId});
}

// Sorted by latest activity: the time of the newest message, or the creation time while there is
// none, so a fresh empty conversation also appears near the top. Deleted messages still count,
// because their rows remain. Equal times fall back to the higher id.
QList<qint64> Store::visibleConversationIds(qint64 userId)
{
    QList<qint64> out;
    QSqlQuery q =
        run(u"SELECT c.id FROM conversations c JOIN members m ON m.conversation_id = c.id "
            "WHERE m.user_id = ? AND m.hidden = 0 ORDER BY COALESCE((SELECT MAX(sent_ms) FROM messages "
            "WHERE conversation_id = c.id), c.created_ms) DESC, c.id DESC"_s,
            {userId});
    while (q.next())
        out.append(q.value(0).toLongLong());
    return out;
}

// Moves the read mark to the highest message id in the conversation. COALESCE supplies 0 when
// there are no messages, as last_read_id may not be NULL. The conversation id is bound twice,
// first for the inner query and then for the membership row.
void Store::markRead(qint64 conversationId, qint64 userId)
{
    run(u"UPDATE members SET last_read_id = (SELECT COALESCE(MAX(id), 0) FROM messages WHERE conversation_id "
        u"= ?) "
        "WHERE conversation_id = ? AND user_id = ?"_s,
        {conversationId, conversationId, userId});
}

// Counts messages past the read mark, leaving out the user's own, deleted ones and those of type
// 3. With the mark at 10, an own message 11, a normal message 12 and a deleted message 13 give 1.
// For a non-member the inner query yields NULL, no comparison holds and the count is 0.
// unreadCounts repeats these conditions and has to change with them.
int Store::unreadCount(qint64 conversationId, qint64 userId)
{
    QSqlQuery q =
        run(u"SELECT COUNT(*) FROM messages WHERE conversation_id = ? AND id > (SELECT last_read_id FROM "
            "members WHERE conversation_id = ? AND user_id = ?) AND sender_id <> ? AND type <> 3 AND "
            "is_deleted = 0"_s,
            {conversationId, conversationId, userId, userId});
    return q.next() ? q.value(0).toInt() : 0;
}

// ---- messages

qint64 Store::nextSentMs(qint64 requested)
{
    // Paging goes by "sentAt", so two messages never share a millisecond.
    m_lastSentMs = std::max(requested, m_lastSentMs + 1);
    // If 1000 was given out last, a request for 1000 or for 900 returns 1001, while 5000 is
    // returned unchanged. Time therefore moves forward even when the system clock does not.
    return m_lastSentMs;
}

// Stores the message and writes the assigned id and time back into the caller's row, so it can be
// sent on without reading it again.
qint64 Store::insertMessage(MessageRow &row)
{
    // A time of 0 asks for the next free millisecond. A given time is stored as it is and at most
    // raises the clock, so that messages stamped later come after it.
    if (row.sentMs == 0)
        row.sentMs = nextSentMs(nowMs());
    else
        m_lastSentMs = std::max(m_lastSentMs, row.sentMs);
    // An empty attachment id and a reply id of 0 are stored as NULL, meaning "none"; readMessage
    // turns them back.
    QSqlQuery q = run(u"INSERT INTO messages (conversation_id, sender_id, content, type, sent_ms, is_edited, "
                      "is_deleted, attachment_id, reply_to_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        {row.conversationId, row.senderId, row.content, static_cast<int>(row.type), row.sentMs,
            row.isEdited ? 1 : 0, row.isDeleted ? 1 : 0,
            row.attachmentId.isEmpty() ? QVariant() : QVariant(row.attachmentId),
            row.replyToId ? QVariant(row.replyToId) : QVariant()});
    row.id = q.lastInsertId().toLongLong();
    return row.id;
}

// A deleted message is still found, with its deleted flag set and its content empty.
std::optional<MessageRow> Store::message(qint64 id)
{
    QSqlQuery q = run(QString(u"SELECT "_s + messageColumns + u" FROM messages WHERE id = ?"_s), {id});
    if (!q.next())
        return std::nullopt;
    return readMessage(q);
}

// Newest first, at most `limit` rows, starting at the end of the conversation when no time is
// given. The given time itself is excluded: with messages at 100, 200 and 300, asking before 300
// with a limit of 1 returns the one at 200. Deleted messages are included.
QList<MessageRow> Store::messagesBefore(qint64 conversationId, std::optional<qint64> beforeMs, int limit)
{
    QList<MessageRow> out;
    QSqlQuery q = beforeMs
        ? run(QString(u"SELECT "_s + messageColumns +
                  u" FROM messages WHERE conversation_id = ? AND sent_ms < ? ORDER BY sent_ms DESC, id DESC "
                  "LIMIT ?"_s),
              {conversationId, *beforeMs, limit})
        : run(QString(u"SELECT "_s + messageColumns +
                  u" FROM messages WHERE conversation_id = ? ORDER BY sent_ms DESC, id DESC LIMIT ?"_s),
              {conversationId, limit});
    while (q.next())
        out.append(readMessage(q));
    return out;
}

std::optional<MessageRow> Store::lastMessage(qint64 conversationId)
{
    // Going through messagesBefore makes "last" mean the latest by time, with the same tie rule as
    // paging.
    const QList<MessageRow> rows = messagesBefore(conversationId, std::nullopt, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void Store::editMessage(qint64 id, const QString &content)
{
    // The edited flag is set together with the text and is not cleared again, even if a later edit
    // restores the old wording.
    run(u"UPDATE messages SET content = ?, is_edited = 1 WHERE id = ?"_s, {content, id});
}

void Store::deleteMessage(qint64 id)
{
    // The content is dropped for good: a deleted message is deleted for everyone.
    run(u"UPDATE messages SET is_deleted = 1, content = '', attachment_id = NULL WHERE id = ?"_s, {id});
    // The schema declares no cascading deletes, so reactions and pins have to be removed by hand,
    // or pinnedIds would go on listing the message. The message row itself stays, so replies to it
    // still find their target.
    run(u"DELETE FROM reactions WHERE message_id = ?"_s, {id});
    run(u"DELETE FROM pins WHERE message_id = ?"_s, {id});
}

// ---- reactions and pins

QList<ReactionRow> Store::reactions(qint64 messageId)
{
    // In the order they were given, with the user id deciding when two share a millisecond.
    QList<ReactionRow> out;
    QSqlQuery q = run(
        u"SELECT user_id, emoji FROM reactions WHERE message_id = ? ORDER BY at_ms, user_id"_s, {messageId});
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString()});
    return out;
}

// An empty string means the user has not reacted to this message.
QString Store::reactionOf(qint64 messageId, qint64 userId)
{
    QSqlQuery q =
        run(u"SELECT emoji FROM reactions WHERE message_id = ? AND user_id = ?"_s, {messageId, userId});
    return q.next() ? q.value(0).toString() : QString();
}

// The primary key allows one reaction per user and message, so a different emoji takes the place
// of the old one. The time is renewed as well, which moves the user to the end of reactions().
void Store::setReaction(qint64 messageId, qint64 userId, const QString &emoji)
{
    run(u"INSERT OR REPLACE INTO reactions (message_id, user_id, emoji, at_ms) VALUES (?, ?, ?, ?)"_s,
        {messageId, userId, emoji, nowMs()});
}

void Store::removeReaction(qint64 messageId, qint64 userId)
{
    run(u"DELETE FROM reactions WHERE message_id = ? AND user_id = ?"_s, {messageId, userId});
}

bool Store::isPinned(qint64 messageId)
{
    // Only the existence of a row matters, so the query selects a constant and next() gives the
    // answer.
    QSqlQuery q = run(u"SELECT 1 FROM pins WHERE message_id = ?"_s, {messageId});
    return q.next();
}

// Pinning a message that is already pinned records the new user and time, which brings it to the
// front of pinnedIds.
void Store::pin(qint64 messageId, qint64 conversationId, qint64 byUserId)
{
    run(u"INSERT OR REPLACE INTO pins (message_id, conversation_id, pinned_by, pinned_ms) VALUES (?, ?, ?, ?)"_s,
        {messageId, conversationId, byUserId, nowMs()});
}

void Store::unpin(qint64 messageId)
{
    run(u"DELETE FROM pins WHERE message_id = ?"_s, {messageId});
}

// The latest pin comes first, whatever the age of the message; equal pin times fall back to the
// higher message id.
QList<qint64> Store::pinnedIds(qint64 conversationId)
{
    QList<qint64> out;
    QSqlQuery q = run(u"SELECT message_id FROM pins WHERE conversation_id = ? ORDER BY pinned_ms DESC, "
                      "message_id DESC"_s,
        {conversationId});
    while (q.next())
        out.append(q.value(0).toLongLong());
    return out;
}

// ---- attachments

void Store::insertAttachment(const AttachmentRow &row)
{
    // The id is chosen by the caller, unlike the numeric ids that SQLite assigns, and must be new
    // because it is the primary key. Only the description is stored here; the bytes lie wherever
    // storage_path points.
    run(u"INSERT INTO attachments (id, file_name, content_type, size_bytes, storage_path, owner_id, "
        "conversation_id) VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
        {row.id, row.fileName, row.contentType, row.sizeBytes, row.storagePath, row.ownerId,
            row.conversationId});
}

std::optional<AttachmentRow> Store::attachment(const QString &id)
{
    QSqlQuery q = run(QString(u"SELECT "_s + attachmentColumns + u" FROM attachments WHERE id = ?"_s), {id});
    if (!q.next())
        return std::nullopt;
    return readAttachment(q);
}

// ---- many at once

QList<ConversationRow> Store::conversations(const QList<qint64> &ids)
{
    // IN returns rows in no promised order, so they are collected by id first and then put out in
    // the order of `ids`. That keeps a list sorted by visibleConversationIds in its order. Unknown
    // ids are skipped: for 7, 3, 9 with 9 missing the result is 7, 3.
    QHash<qint64, ConversationRow> byId;
    QSqlQuery q = run(QString(u"SELECT "_s + conversationColumns +
                          u" FROM conversations WHERE id IN (SELECT value FROM json_each(?))"_s),
        {jsonIds(ids)});
    while (q.next()) {
        ConversationRow row = readConversation(q);
        byId.insert(row.id, row);
    }
    QList<ConversationRow> out;
    out.reserve(byId.size());
    for (qint64 id : ids) {
        if (const auto it = byId.constFind(id); it != byId.cend())
            out.append(*it);
    }
    return out;
}

// Each list has the same order as the single version gives. A conversation without members has no
// entry in the result, so read it with value() or check for the key.
QHash<qint64, QList<MemberRow>> Store::members(const QList<qint64> &conversationIds)
{
    QHash<qint64, QList<MemberRow>> out;
    QSqlQuery q =
        run(u"SELECT conversation_id, user_id, is_admin, joined_ms FROM members WHERE conversation_id IN "
            "(SELECT value FROM json_each(?)) ORDER BY conversation_id, joined_ms, user_id"_s,
            {jsonIds(conversationIds)});
    while (q.next())
        out[q.value(0).toLongLong()].append(
            {q.value(1).toLongLong(), q.value(2).toBool(), q.value(3).toLongLong()});
    return out;
}

QHash<qint64, MessageRow> Store::lastMessages(const QList<qint64> &conversationIds)
{
    // The same choice as messagesBefore(id, none, 1), through the (conversation_id, sent_ms) index.
    QHash<qint64, MessageRow> out;
    // For each id the inner query picks the newest message, and the outer one fetches those rows.
    // A conversation without messages yields NULL there, which matches no row, so it is missing
    // from the result.
    QSqlQuery q = run(QString(u"SELECT "_s + messageColumns +
                          u" FROM messages WHERE id IN (SELECT (SELECT x.id FROM messages x WHERE "
                          "x.conversation_id = ids.value ORDER BY x.sent_ms DESC, x.id DESC LIMIT 1) "
                          "FROM json_each(?) ids)"_s),
        {jsonIds(conversationIds)});
    while (q.next()) {
        MessageRow row = readMessage(q);
        out.insert(row.conversationId, row);
    }
    return out;
}

// Applies the rule of unreadCount to many conversations, with each read mark taken from the
// membership row. Conversations that are fully read appear with 0, while those the user does not
// belong to have no entry.
QHash<qint64, int> Store::unreadCounts(const QList<qint64> &conversationIds, qint64 userId)
{
    QHash<qint64, int> out;
    QSqlQuery q = run(u"SELECT m.conversation_id, (SELECT COUNT(*) FROM messages x WHERE x.conversation_id = "
                      "m.conversation_id AND x.id > m.last_read_id AND x.sender_id <> ? AND x.type <> 3 AND "
                      "x.is_deleted = 0) FROM members m WHERE m.user_id = ? AND m.conversation_id IN "
                      "(SELECT value FROM json_each(?))"_s,
        {userId, userId, jsonIds(conversationIds)});
    while (q.next())
        out.insert(q.value(0).toLongLong(), q.value(1).toInt());
    return out;
}

// Keyed by message id; ids that do not exist are absent, and deleted messages are present with
// their flag set.
QHash<qint64, MessageRow> Store::messages(const QList<qint64> &ids)
{
    QHash<qint64, MessageRow> out;
    QSqlQuery q = run(QString(u"SELECT "_s + messageColumns +
                          u" FROM messages WHERE id IN (SELECT value FROM json_each(?))"_s),
        {jsonIds(ids)});
    while (q.next()) {
        MessageRow row = readMessage(q);
        out.insert(row.id, row);
    }
    return out;
}

// Sorting by message, time and user gives each list the order of the single version. Messages
// nobody reacted to have no entry.
QHash<qint64, QList<ReactionRow>> Store::reactions(const QList<qint64> &messageIds)
{
    QHash<qint64, QList<ReactionRow>> out;
    QSqlQuery q = run(u"SELECT message_id, user_id, emoji FROM reactions WHERE message_id IN "
                      "(SELECT value FROM json_each(?)) ORDER BY message_id, at_ms, user_id"_s,
        {jsonIds(messageIds)});
    while (q.next())
        out[q.value(0).toLongLong()].append({q.value(1).toLongLong(), q.value(2).toString()});
    return out;
}

// Keyed by attachment id, with unknown ids left out, so the caller has to expect gaps.
QHash<QString, AttachmentRow> Store::attachments(const QStringList &ids)
{
    QHash<QString, AttachmentRow> out;
    QSqlQuery q = run(QString(u"SELECT "_s + attachmentColumns +
                          u" FROM attachments WHERE id IN (SELECT value FROM json_each(?))"_s),
        {jsonIds(ids)});
    while (q.next()) {
        AttachmentRow row = readAttachment(q);
        out.insert(row.id, row);
    }
    return out;
}

} // namespace devserver
