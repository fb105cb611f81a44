#pragma once

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>

class QSqlQuery;

namespace devserver {

struct UserRow
{
    qint64 id = 0;
    QString username;
    QString displayName;
    QString email;
    QString passwordHash;
    QString ssoDigest;
    QString avatarPath; // relative to the server root, e.g. "files/<id>/a.png"; empty when none
    QString department;
    QString division;
};

enum class ConversationKind { Direct = 0, Group = 1 };
enum class MessageKind { Text = 0, Image = 1, File = 2, System = 3 };

struct ConversationRow
{
    qint64 id = 0;
    ConversationKind type = ConversationKind::Direct;
    QString name;
    QString avatarPath;
    bool isLocked = false;
    QString sourceType;
    QString sourceCode;
    qint64 createdMs = 0;
};

struct MemberRow
{
    qint64 userId = 0;
    bool isAdmin = false;
    qint64 joinedMs = 0;
};

struct AttachmentRow
{
    QString id;
    QString fileName;
    QString contentType;
    qint64 sizeBytes = 0;
    QString storagePath; // absolute path of the stored bytes
    qint64 ownerId = 0;
    qint64 conversationId = 0; // 0 for avatars
};

struct MessageRow
{
    qint64 id = 0;
    qint64 conversationId = 0;
    qint64 senderId = 0;
    QString content;
    MessageKind type = MessageKind::Text;
    qint64 sentMs = 0;
    bool isEdited = false;
    bool isDeleted = false;
    QString attachmentId;
    qint64 replyToId = 0;
};

struct ReactionRow
{
    qint64 userId = 0;
    QString emoji;
};

// All persistent state in one SQLite database (a file in the data directory, or in memory).
// Every call runs on the server's thread; the user table is mirrored in memory because every
// message and member answer needs names and avatars.
class Store
{
public:
    Store();
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool open(const QString &databasePath, QString *error);
    void beginBatch();
    void endBatch();

    // users
    qint64 createUser(UserRow user);
    const UserRow *user(qint64 id) const;
    const UserRow *userByUsername(const QString &username) const;
    const UserRow *userBySsoDigest(const QString &digest) const;
    QList<const UserRow *> users() const; // ordered by id
    void setAvatar(qint64 userId, const QString &avatarPath);

    // sessions and refresh tokens
    qint64 createSession(qint64 userId);
    bool isSessionActive(qint64 sessionId);
    void revokeSession(qint64 sessionId);
    void addRefreshToken(const QString &digest, qint64 userId, qint64 sessionId, qint64 expiresMs);
    // Marks the token used and returns its user and session when it was valid and unused.
    bool consumeRefreshToken(const QString &digest, qint64 *userId, qint64 *sessionId);
    std::optional<qint64> sessionOfRefreshToken(const QString &digest);

    // conversations and members
    qint64 createConversation(const ConversationRow &row);
    std::optional<ConversationRow> conversation(qint64 id);
    void renameConversation(qint64 id, const QString &name);
    void setLocked(qint64 id, bool locked);
    std::optional<qint64> findDirect(qint64 a, qint64 b);
    std::optional<qint64> findSource(const QString &type, const QString &code);
    void addMember(qint64 conversationId, qint64 userId, bool isAdmin);
    void removeMember(qint64 conversationId, qint64 userId);
    void setAdmin(qint64 conversationId, qint64 userId, bool isAdmin);
    QList<MemberRow> members(qint64 conversationId);
    QList<qint64> memberIds(qint64 conversationId);
    std::optional<MemberRow> member(qint64 conversationId, qint64 userId);
    void setHidden(qint64 conversationId, qint64 userId, bool hidden);
    void unhideForAll(qint64 conversationId);
    QList<qint64> visibleConversationIds(qint64 userId); // most recently active first
    void markRead(qint64 conversationId, qint64 userId);
    int unreadCount(qint64 conversationId, qint64 userId);

    // messages
    qint64 insertMessage(MessageRow &row); // assigns id and sentMs when 0
    std::optional<MessageRow> message(qint64 id);
    QList<MessageRow> messagesBefore(qint64 conversationId, std::optional<qint64> beforeMs, int limit);
    std::optional<MessageRow> lastMessage(qint64 conversationId);
    void editMessage(qint64 id, const QString &content);
    void deleteMessage(qint64 id);

    // reactions and pins
    QList<ReactionRow> reactions(qint64 messageId);
    QString reactionOf(qint64 messageId, qint64 userId);
    void setReaction(qint64 messageId, qint64 userId, const QString &emoji);
    void removeReaction(qint64 messageId, qint64 userId);
    bool isPinned(qint64 messageId);
    void pin(qint64 messageId, qint64 conversationId, qint64 byUserId);
    void unpin(qint64 messageId);
    QList<qint64> pinnedIds(qint64 conversationId); // most recently pinned first

    // attachments
    void insertAttachment(const AttachmentRow &row);
    std::optional<AttachmentRow> attachment(const QString &id);

    // The same rows for many conversations or messages at once, one statement each: a list of
    // thousands of conversations would otherwise cost several statements per conversation.
    // Ids that match nothing are left out.
    QList<ConversationRow> conversations(const QList<qint64> &ids); // in the order of ids
    QHash<qint64, QList<MemberRow>> members(const QList<qint64> &conversationIds);
    QHash<qint64, MessageRow> lastMessages(const QList<qint64> &conversationIds); // by conversation
    // By conversation, only where userId is a member.
    QHash<qint64, int> unreadCounts(const QList<qint64> &conversationIds, qint64 userId);
    QHash<qint64, MessageRow> messages(const QList<qint64> &ids);
    QHash<qint64, QList<ReactionRow>> reactions(const QList<qint64> &messageIds);
    QHash<QString, AttachmentRow> attachments(const QStringList &ids);

private:
    QSqlQuery run(const QString &sql, const QVariantList &binds = {});
    qint64 nextSentMs(qint64 requested);

    QString m_connectionName;
    QSqlDatabase m_db;
    std::map<qint64, UserRow> m_users; // node-based: handed-out pointers stay valid
    qint64 m_lastSentMs = 0;
};

} // namespace devserver
