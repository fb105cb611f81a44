// The list of conversations, written as JSON text directly: the same bytes QJsonDocument writes
// for the array of WireJson::conversation() objects (keys in sorted order, as QJsonObject keeps
// them; the same escapes), without building a QJsonObject per conversation, message and member.
#include "wire_json.h"

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

namespace {

// Appends `text` as a JSON string the way QJsonDocument escapes it: quote, backslash and the
// control characters; everything else as UTF-8.
void appendString(QByteArray &out, const QString &text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed, and then the bytes of a multi-byte UTF-8 character would be
        // negative and pass for control characters. As unsigned they are 0x80 or more and are
        // copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && c != '"' && c != '\\') {
            out.append(c);
            continue;
        }
        out.append('\\');
        switch (u) {
        case '"':
            out.append('"');
            break;
        case '\\':
            out.append('\\');
            break;
        case '\b':
            out.append('b');
            break;
        case '\f':
            out.append('f');
            break;
        case '\n':
            out.append('n');
            break;
        case '\r':
            out.append('r');
            break;
        case '\t':
            out.append('t');
            break;
        default:
            out.append("u00", 3);
            out.append(hex[u >> 4]);
            out.append(hex[u & 0xf]);
        }
    }
    out.append('"');
}

// One object being written: each key with its comma, in the order given, which the callers keep
// sorted as QJsonObject would.
class ObjectWriter
{
public:
    explicit ObjectWriter(QByteArray &out)
        : m_out(out)
    {
        m_out.append('{');
    }
    // The closing brace is written when the writer goes out of scope. A nested writer must
    // therefore end before its parent writes the next key, or the brace would land in the wrong
    // place.
    ~ObjectWriter() { m_out.append('}'); }
    // A copy would write a second closing brace to the same buffer.
    ObjectWriter(const ObjectWriter &) = delete;
    ObjectWriter &operator=(const ObjectWriter &) = delete;

    // Writes the comma, if one is due, and the key, then hands back the buffer. The caller must
    // append exactly one value before asking for another key. The name is not escaped, so it has
    // to be plain text without quotes or backslashes.
    QByteArray &key(const char *name)
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
        m_out.append('"').append(name).append("\":");
        return m_out;
    }
    void string(const char *name, const QString &value) { appendString(key(name), value); }
    void number(const char *name, qint64 value) { key(name).append(QByteArray::number(value)); }
    void boolean(const char *name, bool value) { key(name).append(value ? "true" : "false"); }
    void null(const char *name) { key(name).append("null"); }

private:
    QByteArray &m_out;
    bool m_first = true;
};

// Everything a list's JSON needs from the store, fetched a statement per kind for the whole list.
struct ListRows
{
    // The order of this list is the order of the JSON array; the hashes below are only looked up
    // by key.
    QList<ConversationRow> conversations;
    QHash<qint64, QList<MemberRow>> members;
    QHash<qint64, MessageRow> lastMessages; // by conversation
    QHash<qint64, int> unread; // by conversation, where the reader is a member
    // Filled only for last messages that aren't deleted.
    QHash<qint64, QList<ReactionRow>> reactions; // by message
    QHash<qint64, MessageRow> replyTargets; // by message id
    QHash<QString, AttachmentRow> attachments;
};

// Works in two rounds: first the conversations with their members, last messages and unread
// counts, then whatever those last messages refer to. The second round needs the ids gathered from
// the first, so the order can't be swapped.
ListRows fetch(Store &store, const QList<qint64> &ids, qint64 readerId)
{
    ListRows rows;
    rows.conversations = store.conversations(ids);
    // Later lookups use the ids of the rows that came back, not the ids asked for, so ids without
    // a conversation drop out here.
    QList<qint64> found;
    found.reserve(rows.conversations.size());
    for (const ConversationRow &row : std::as_const(rows.conversations))
        found.append(row.id);
    rows.members = store.members(found);
    rows.lastMessages = store.lastMessages(found);
    rows.unread = store.unreadCounts(found, readerId);
    QList<qint64> shown;
    QList<qint64> replies;
    QStringList attachments;
    for (const MessageRow &last : std::as_const(rows.lastMessages)) {
        // A deleted message shows none of these.
        if (last.isDeleted)
            continue;
        shown.append(last.id);
        if (last.replyToId)
            replies.append(last.replyToId);
        if (!last.attachmentId.isEmpty())
            attachments.append(last.attachmentId);
    }
    rows.reactions = store.reactions(shown);
    rows.replyTargets = store.messages(replies);
    rows.attachments = store.attachments(attachments);
    return rows;
}

// Writes the fetched rows as text, each method appending its part to the one shared buffer. It
// holds references only, so the rows and the viewer must outlive it. Users are not among the
// fetched rows and are still looked up in the store one at a time.
class ListWriter
{
public:
    ListWriter(const WireJson &json, Store &store, const ListRows &rows, const Viewer &viewer)
        : m_json(json)
        , m_store(store)
        , m_rows(rows)
        , m_viewer(viewer)
    { }

    QByteArray write() const
    {
        QByteArray out;
        // About what each conversation of one message and two members takes.
        out.reserve(qsizetype(m_rows.conversations.size()) * 800 + 2);
        // With no conversations the loop adds nothing and the result is "[]".
        out.append('[');
        bool first = true;
        for (const ConversationRow &row : m_rows.conversations) {
            if (!first)
                out.append(',');
            first = false;
            conversation(out, row);
        }
        out.append(']');
        return out;
    }

private:
    void conversation(QByteArray &out, const ConversationRow &row) const
    {
        // A shared empty list lets the reference below bind to something when a conversation has
        // no entry, and the members found are used in place without copying.
        static const QList<MemberRow> none;
        const auto membersIt = m_rows.members.constFind(row.id);
        const QList<MemberRow> &members = membersIt == m_rows.members.cend() ? none : *membersIt;
        QString name = row.name;
        QString avatar = absoluteUrl(m_viewer.baseUrl, row.avatarPath);
        if (row.type == ConversationKind::Direct) {
            // As WireJson::conversation: named after the other person, as each side sees it.
            for (const MemberRow &m : members) {
                if (m.userId != m_viewer.userId) {
                    const UserRow *other = m_store.user(m.userId);
                    name = other ? other->displayName : name;
                    avatar = m_json.avatarUrl(other, m_viewer);
                }
            }
        }
        // From here each key must come in sorted order, since the writer doesn't sort. A new key
        // belongs at its alphabetical place here and in WireJson::conversation() as well.
        ObjectWriter o(out);
        o.string("avatarUrl", avatar);
        o.string("createdAt", isoUtc(row.createdMs));
        o.string("id", idText(row.id));
        o.boolean("isLocked", row.isLocked);
        const auto lastIt = m_rows.lastMessages.constFind(row.id);
        if (lastIt == m_rows.lastMessages.cend())
            o.null("lastMessage");
        else
            message(o.key("lastMessage"), *lastIt);
        o.string("name", name);
        // This is the same buffer as out, positioned just after the key, so the array has to be
        // closed before the next key is written.
        QByteArray &participants = o.key("participants");
        participants.append('[');
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (i)
                participants.append(',');
            member(participants, members[i]);
        }
        participants.append(']');
        o.number("type", static_cast<int>(row.type));
        // Readers who aren't members have no entry and get 0, which matches the membership test in
        // WireJson::conversation().
        o.number("unreadCount", m_rows.unread.value(row.id, 0));
    }

    void member(QByteArray &out, const MemberRow &row) const
    {
        const UserRow *user = m_store.user(row.userId);
        ObjectWriter o(out);
        o.string("avatarUrl", m_json.avatarUrl(user, m_viewer));
        o.string("displayName", user ? user->displayName : QString());
        o.boolean("isAdmin", row.isAdmin);
        o.string("userId", idText(row.userId));
    }

    void message(QByteArray &out, const MessageRow &row) const
    {
        const UserRow *sender = m_store.user(row.senderId);
        ObjectWriter o(out);
        // Points into the fetched rows, which don't change while the text is written. It stays
        // null for a deleted message, one without an attachment, or one whose attachment wasn't
        // found, and all three are written as null.
        const AttachmentRow *attachment = nullptr;
        if (!row.isDeleted && !row.attachmentId.isEmpty()) {
            const auto it = m_rows.attachments.constFind(row.attachmentId);
            attachment = it == m_rows.attachments.cend() ? nullptr : &*it;
        }
        if (attachment) {
            // The inner writer lives only in this block, so its brace is closed before "content"
            // is written to the outer object.
            ObjectWriter a(o.key("attachment"));
            a.string("contentType", attachment->contentType);
            a.string("fileName", attachment->fileName);
            a.string("id", attachment->id);
            a.number("sizeBytes", attachment->sizeBytes);
            a.string("url", absoluteUrl(m_viewer.baseUrl, QString(u"files/"_s + attachment->id)));
        } else {
            o.null("attachment");
        }
        o.string("content", row.isDeleted ? QString() : row.content);
        o.string("conversationId", idText(row.conversationId));
        o.string("id", idText(row.id));
        o.boolean("isDeleted", row.isDeleted);
        o.boolean("isEdited", row.isEdited);
        reactions(o.key("reactions"), row);
        if (row.replyToId && !row.isDeleted) {
            const auto it = m_rows.replyTargets.constFind(row.replyToId);
            const MessageRow *target = it == m_rows.replyTargets.cend() ? nullptr : &*it;
            // The target is tested twice because replyToMessageId sorts between the two keys that
            // depend on it. When the target wasn't found both are left out, not set to null, as in
            // WireJson::message().
            if (target)
                o.string("replyToContent", target->isDeleted ? u"Tin nhắn đã bị xoá"_s : target->content);
            o.string("replyToMessageId", idText(row.replyToId));
            if (target) {
                const UserRow *targetSender = m_store.user(target->senderId);
                o.string("replyToSenderName", targetSender ? targetSender->displayName : QString());
            }
        } else {
            o.null("replyToContent");
            o.null("replyToMessageId");
            o.null("replyToSenderName");
        }
        o.string("senderAvatarUrl", m_json.avatarUrl(sender, m_viewer));
        o.string("senderId", idText(row.senderId));
        o.string("senderName", sender ? sender->displayName : QString());
        o.string("sentAt", isoUtc(row.sentMs));
        o.number("type", static_cast<int>(row.type));
    }

    // One summary per emoji, in the order the emoji was first used on this message.
    void reactions(QByteArray &out, const MessageRow &row) const
    {
        out.append('[');
        const auto it = m_rows.reactions.constFind(row.id);
        // A message without fetched reactions, deleted or not, still gets an empty array.
        if (!row.isDeleted && it != m_rows.reactions.cend()) {
            QList<QString> order;
            std::map<QString, std::pair<int, bool>> tally;
            for (const ReactionRow &reaction : *it) {
                auto &entry = tally[reaction.emoji];
                // A new map entry starts with a count of 0, which marks the first use of the
                // emoji. The count must be raised after this test, or nothing would enter the
                // order list.
                if (entry.first == 0)
                    order.append(reaction.emoji);
                entry.first += 1;
                entry.second = entry.second || reaction.userId == m_viewer.userId;
            }
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (i)
                    out.append(',');
                // Closed at the end of each turn of the loop, before the comma of the next
                // summary.
                ObjectWriter summary(out);
                summary.number("count", tally[order[i]].first);
                summary.string("emoji", order[i]);
                summary.boolean("hasReacted", tally[order[i]].second);
            }
        }
        out.append(']');
    }

    const WireJson &m_json;
    Store &m_store;
    const ListRows &m_rows;
    const Viewer &m_viewer;
};

} // namespace

QByteArray WireJson::conversationList(const QList<qint64> &ids, const Viewer &viewer) const
{
    // The rows need a name of their own here: the writer below keeps only a reference, and they
    // must last until write() has returned.
    const ListRows rows = fetch(m_store, ids, viewer.userId);
    return ListWriter(*this, m_store, rows, viewer).write();
}

} // namespace devserver
