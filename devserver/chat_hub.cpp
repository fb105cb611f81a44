/*
 * Carries out the calls clients make on the hub. invoke() picks a method by name, and the method
 * reads its JSON arguments, passes the gates memberConversation(), adminGroup() or messageIn() as
 * it needs them, changes the store and then sends events to the members. The gates share one
 * convention: an empty result means that error holds the reply to return. Changes are stored
 * before they are announced, because receivers and contents are read from the store at sending
 * time.
 */
#include "chat_hub.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace devserver {

// Accepts an id as a string or as a JSON number and returns 0 for anything unusable, so callers
// treat 0 as no id. The number 42 gives 42, while 12.5 is cut to 12, no longer equals itself and
// gives 0.
qint64 idArgument(const QJsonValue &value)
{
    if (value.isString())
        return parseId(value.toString());
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast, since casting a double that does not fit is
        // undefined. The limit 9e15 lies just under 2^53, up to which a double holds every whole
        // number exactly.
        return number >= 1 && number <= 9e15 && number == static_cast<double>(static_cast<qint64>(number))
            ? static_cast<qint64>(number)
            : 0;
    }
    return 0;
}

ChatHub::ChatHub(Store &store, WireJson &json, HubServer &hub)
    : m_store(store)
    , m_json(json)
    , m_hub(hub)
{ }

// Runs one client call and returns its reply.
HubResult ChatHub::invoke(HubConnection &caller, const QString &target, const QJsonArray &arguments)
{
    // The acting user comes from the connection and not from the arguments, so a client cannot
    // name somebody else as the actor.
    const qint64 userId = caller.userId();
    // Method names match without regard to case, as SignalR servers do.
    const QString name = target.toLower();
    // The name is already in lower case here, so each literal in this chain must be too, or it
    // will never match.
    if (name == u"sendmessage"_s)
        return sendMessage(userId, arguments);
    if (name == u"notifyfileuploaded"_s)
        return notifyFileUploaded(userId, arguments);
    if (name == u"editmessage"_s)
        return editMessage(userId, arguments);
    if (name == u"deletemessage"_s)
        return deleteMessage(userId, arguments);
    if (name == u"pinmessage"_s)
        return pinMessage(userId, arguments, true);
    if (name == u"unpinmessage"_s)
        return pinMessage(userId, arguments, false);
    if (name == u"togglereaction"_s)
        return toggleReaction(userId, arguments);
    if (name == u"starttyping"_s)
        return typing(userId, arguments, true);
    if (name == u"stoptyping"_s)
        return typing(userId, arguments, false);
    if (name == u"markconversationread"_s)
        return markRead(userId, arguments);
    // This call and CreateGroup return conversation JSON, which depends on who reads it, so they
    // also need the viewer.
    if (name == u"opendirectconversation"_s)
        return openDirect(userId, caller.viewer(), arguments);
    if (name == u"creategroup"_s)
        return createGroup(userId, caller.viewer(), arguments);
    if (name == u"addmembertogroup"_s)
        return addMember(userId, arguments);
    if (name == u"removememberfromgroup"_s)
        return removeMember(userId, arguments);
    if (name == u"setgroupadmin"_s)
        return setAdmin(userId, arguments);
    if (name == u"leavegroup"_s)
        return leaveGroup(userId, arguments);
    if (name == u"renamegroup"_s)
        return renameGroup(userId, arguments);
    return HubResult::fail(QString(u"Unknown hub method '"_s + target + u"'"_s));
}

// An unknown user gives an empty string, so callers can insert the result into a text without a
// check.
QString ChatHub::displayName(qint64 userId) const
{
    const UserRow *user = m_store.user(userId);
    return user ? user->displayName : QString();
}

// The first gate for methods that act on a conversation. It accepts the raw argument, and a
// returned row means that the conversation exists and the user belongs to it.
std::optional<ConversationRow> ChatHub::memberConversation(
    qint64 userId, const QJsonValue &id, HubResult *error)
{
    const qint64 conversationId = idArgument(id);
    if (!conversationId) {
        *error = HubResult::fail(u"Invalid conversation id"_s);
        return std::nullopt;
    }
    auto conversation = m_store.conversation(conversationId);
    // Not found and not a member answer alike, so ids of other people's conversations leak nothing.
    if (!conversation || !m_store.member(conversationId, userId)) {
        *error = HubResult::fail(u"Conversation not found or you are not a member"_s);
        return std::nullopt;
    }
    return conversation;
}

// Adds two conditions to memberConversation(): the conversation is a group, and the user
// administers it. Direct conversations are refused whatever the admin flag says.
std::optional<ConversationRow> ChatHub::adminGroup(qint64 userId, const QJsonValue &id, HubResult *error)
{
    auto conversation = memberConversation(userId, id, error);
    if (!conversation)
        return std::nullopt;
    if (conversation->type != ConversationKind::Group) {
        *error = HubResult::fail(u"Not a group conversation"_s);
        return std::nullopt;
    }
    // The dereference relies on memberConversation() having found this member row a moment ago.
    if (!m_store.member(conversation->id, userId)->isAdmin) {
        *error = HubResult::fail(u"Only group administrators may do this"_s);
        return std::nullopt;
    }
    return conversation;
}

// Looks up a message within a conversation the caller has already passed the gate for. Deleted
// messages are not filtered out, so callers test isDeleted where it matters.
std::optional<MessageRow> ChatHub::messageIn(
    const ConversationRow &conversation, const QJsonValue &id, HubResult *error)
{
    const qint64 messageId = idArgument(id);
    auto message = messageId ? m_store.message(messageId) : std::nullopt;
    // Without the comparison, a member of one conversation could reach messages of another by
    // their ids.
    if (!message || message->conversationId != conversation.id) {
        *error = HubResult::fail(u"Message not found in this conversation"_s);
        return std::nullopt;
    }
    return message;
}

// Expects a message that is already stored. It also brings the conversation back for members who
// had hidden it.
void ChatHub::announceMessage(const MessageRow &message)
{
    // A new message has no reactions yet, so its JSON is the same for every reader of one address.
    m_store.unhideForAll(message.conversationId);
    m_hub.sendSharedToUsers(
        m_store.memberIds(message.conversationId), u"ReceiveMessage"_s, [&](const QString &baseUrl) {
            // User 0 stands for no particular reader; only the base address varies between the
            // copies.
            return QJsonArray {m_json.message(message, Viewer {0, baseUrl})};
        });
}

// Records a group event as a message by the person who caused it. Callers pass text without that
// person's name, as in "đã rời nhóm", so the actor is known only through senderId. The lock is not
// consulted, and the message is not marked read for the actor.
qint64 ChatHub::postSystemMessage(qint64 conversationId, qint64 actorId, const QString &content)
{
    MessageRow row;
    row.conversationId = conversationId;
    row.senderId = actorId;
    row.content = content;
    row.type = MessageKind::System;
    // The row is passed on to be announced and its id is returned, so both steps must come after
    // the insertion that supplies the id.
    m_store.insertMessage(row);
    announceMessage(row);
    return row.id;
}

// Stores and announces a text message and replies with its id. Every check, the reply target
// included, comes before the insertion, so a refused call stores nothing.
HubResult ChatHub::sendMessage(qint64 userId, const Args &args)
{
    if (args.isEmpty() || !args.at(0).isObject())
        return HubResult::fail(u"SendMessage expects one request object"_s);
    const QJsonObject request = args.at(0).toObject();
    HubResult error;
    const auto conversation = memberConversation(userId, request.value(u"conversationId"_s), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    // Trimming comes first, so a message of blanks counts as empty and outer spaces do not use up
    // the length limit.
    const QString content = request.value(u"content"_s).toString().trimmed();
    if (content.isEmpty())
        return HubResult::fail(u"Message content is empty"_s);
    if (content.size() > maxContentLength)
        return HubResult::fail(u"Message content is too long"_s);

    MessageRow row;
    row.conversationId = conversation->id;
    row.senderId = userId;
    row.content = content;
    row.type = MessageKind::Text; // clients send text here; files go through NotifyFileUploaded
    const QJsonValue replyTo = request.value(u"replyToMessageId"_s);
    // A missing field, null and an empty string all mean no reply. Any other value must name a
    // message of this conversation, or the whole send is refused instead of losing the reference
    // silently.
    if (!replyTo.isNull() && !replyTo.isUndefined() &&
        !(replyTo.isString() && replyTo.toString().isEmpty())) {
        const auto target = messageIn(*conversation, replyTo, &error);
        if (!target)
            return error;
        row.replyToId = target->id;
    }
    m_store.insertMessage(row);
    // Marking read after the insertion covers the sender's own message, which would otherwise be
    // left unread for them.
    m_store.markRead(conversation->id, userId);
    announceMessage(row);
    return HubResult::ok(idText(row.id));
}

// Turns a finished upload into a message. From the client's attachment object only the id is read;
// name, type and owner come from the stored record.
HubResult ChatHub::notifyFileUploaded(qint64 userId, const Args &args)
{
    if (args.size() < 2 || !args.at(1).isObject())
        return HubResult::fail(u"NotifyFileUploaded expects a conversation id and an attachment"_s);
    HubResult error;
    const auto conversation = memberConversation(userId, args.at(0), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    // Only what this server stored counts: the client's copy of the attachment is just a reference.
    const auto stored = m_store.attachment(args.at(1).toObject().value(u"id"_s).toString());
    // The upload must belong to the caller and to this very conversation. All three failures give
    // one answer, so the reply does not reveal that an id exists elsewhere.
    if (!stored || stored->ownerId != userId || stored->conversationId != conversation->id)
        return HubResult::fail(u"Unknown attachment"_s);

    MessageRow row;
    row.conversationId = conversation->id;
    row.senderId = userId;
    row.content = stored->fileName;
    // The stored content type decides: image/png becomes an Image message, application/pdf a File
    // message.
    row.type = stored->contentType.startsWith(u"image/"_s) ? MessageKind::Image : MessageKind::File;
    row.attachmentId = stored->id;
    m_store.insertMessage(row);
    m_store.markRead(conversation->id, userId);
    announceMessage(row);
    return HubResult::ok(idText(row.id));
}

// Replaces the text of the caller's own message. System and file messages are refused by type,
// since a system message also carries a user as its sender.
HubResult ChatHub::editMessage(qint64 userId, const Args &args)
{
    if (args.isEmpty() || !args.at(0).isObject())
        return HubResult::fail(u"EditMessage expects one request object"_s);
    const QJsonObject request = args.at(0).toObject();
    HubResult error;
    const auto conversation = memberConversation(userId, request.value(u"conversationId"_s), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    auto message = messageIn(*conversation, request.value(u"messageId"_s), &error);
    if (!message)
        return error;
    if (message->senderId != userId)
        return HubResult::fail(u"Only the sender may edit a message"_s);
    if (message->isDeleted || message->type != MessageKind::Text)
        return HubResult::fail(u"This message cannot be edited"_s);
    const QString content = request.value(u"newContent"_s).toString().trimmed();
    if (content.isEmpty() || content.size() > maxContentLength)
        return HubResult::fail(u"Invalid message content"_s);
    m_store.editMessage(message->id, content);
    // Read again after the change, so that the event shows what the store now holds and not the
    // row fetched before the edit.
    const MessageRow edited = *m_store.message(message->id);
    // An older message may have reactions, so its JSON is built per viewer, unlike that of a new
    // one in announceMessage().
    m_hub.sendToUsers(m_store.memberIds(conversation->id), u"MessageEdited"_s,
        [&](const Viewer &viewer) { return QJsonArray {m_json.message(edited, viewer)}; });
    // Clients get pinned messages as a separate list, which has to be sent again when the text of
    // one changes.
    if (m_store.isPinned(edited.id))
        sendPinnedList(conversation->id);
    return HubResult::ok();
}

// The message id comes first and the conversation id second, whereas NotifyFileUploaded starts
// with the conversation.
HubResult ChatHub::deleteMessage(qint64 userId, const Args &args)
{
    if (args.size() < 2)
        return HubResult::fail(u"DeleteMessage expects a message id and a conversation id"_s);
    HubResult error;
    const auto conversation = memberConversation(userId, args.at(1), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    const auto message = messageIn(*conversation, args.at(0), &error);
    if (!message)
        return error;
    // The type test is needed besides the sender test: a system message has the acting user as its
    // sender, who could otherwise erase the record of what they did.
    if (message->senderId != userId || message->type == MessageKind::System)
        return HubResult::fail(u"Only the sender may delete a message"_s);
    if (message->isDeleted)
        return HubResult::ok(); // deleting twice changes nothing
    // Asked before the deletion, since the pin may be gone afterwards and the members would then
    // miss the updated list.
    const bool wasPinned = m_store.isPinned(message->id);
    m_store.deleteMessage(message->id);
    const QJsonArray arguments {idText(message->id), idText(conversation->id)};
    m_hub.sendSharedToUsers(
        m_store.memberIds(conversation->id), u"MessageDeleted"_s, [&](const QString &) { return arguments; });
    if (wasPinned)
        sendPinnedList(conversation->id);
    return HubResult::ok();
}

// Sends the complete list and not just the change, so a client can replace what it has. It must be
// called after the store was updated.
void ChatHub::sendPinnedList(qint64 conversationId)
{
    m_hub.sendToUsers(
        m_store.memberIds(conversationId), u"PinnedMessagesChanged"_s, [&](const Viewer &viewer) {
            return QJsonArray {idText(conversationId), m_json.pinnedMessages(conversationId, viewer)};
        });
}

// Serves both pinning and unpinning. Any member may do either, whoever wrote the message, as long
// as the conversation is not locked.
HubResult ChatHub::pinMessage(qint64 userId, const Args &args, bool pin)
{
    if (args.size() < 2)
        return HubResult::fail(u"Pinning expects a message id and a conversation id"_s);
    HubResult error;
    const auto conversation = memberConversation(userId, args.at(1), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    const auto message = messageIn(*conversation, args.at(0), &error);
    if (!message)
        return error;
    // The test applies to pinning alone, so a pin on a deleted message can still be taken off.
    if (pin && (message->isDeleted || message->type == MessageKind::System))
        return HubResult::fail(u"This message cannot be pinned"_s);
    if (pin == m_store.isPinned(message->id))
        return HubResult::ok(); // already as asked; nobody needs an event
    if (pin)
        m_store.pin(message->id, conversation->id, userId);
    else
        m_store.unpin(message->id);
    sendPinnedList(conversation->id);
    return HubResult::ok();
}

HubResult ChatHub::toggleReaction(qint64 userId, const Args &args)
{
    if (args.isEmpty() || !args.at(0).isObject())
        return HubResult::fail(u"ToggleReaction expects one request object"_s);
    const QJsonObject request = args.at(0).toObject();
    HubResult error;
    const auto conversation = memberConversation(userId, request.value(u"conversationId"_s), &error);
    if (!conversation)
        return error;
    if (conversation->isLocked)
        return HubResult::fail(u"This group is locked"_s);
    const auto message = messageIn(*conversation, request.value(u"messageId"_s), &error);
    if (!message)
        return error;
    const QString emoji = request.value(u"emoji"_s).toString().trimmed();
    // The size counts UTF-16 units, not visible signs. A family emoji of four people joined by
    // three zero-width joiners already takes 11.
    if (emoji.isEmpty() || emoji.size() > 32)
        return HubResult::fail(u"Invalid emoji"_s);
    if (message->isDeleted || message->type == MessageKind::System)
        return HubResult::fail(u"This message cannot take reactions"_s);

    // One reaction per person and message: the same emoji again withdraws it, another replaces it.
    const QString previous = m_store.reactionOf(message->id, userId);
    // With no earlier reaction previous is empty, and emoji was checked to be non-empty, so a
    // first reaction can never pass for a withdrawal.
    const bool isRemove = previous == emoji;
    if (isRemove)
        m_store.removeReaction(message->id, userId);
    else
        m_store.setReaction(message->id, userId, emoji);
    // Carries the change and not the totals. Going from 👍 to ❤ sends ❤ with 👍 as previousEmoji, so
    // a client can lower one count and raise the other; a withdrawal has the same emoji in both
    // fields and isRemove set.
    const QJsonObject reaction {
        {u"messageId"_s, idText(message->id)},
        {u"conversationId"_s, idText(conversation->id)},
        {u"userId"_s, idText(userId)},
        {u"emoji"_s, emoji},
        {u"previousEmoji"_s, previous},
        {u"isRemove"_s, isRemove},
    };
    m_hub.sendSharedToUsers(m_store.memberIds(conversation->id), u"ReactionUpdated"_s,
        [&](const QString &) { return QJsonArray {reaction}; });
    return HubResult::ok();
}

// Passes a typing signal on without storing anything. The lock is not checked here, unlike in the
// methods that change messages.
HubResult ChatHub::typing(qint64 userId, const Args &args, bool started)
{
    HubResult error;
    const auto conversation = memberConversation(userId, args.at(0), &error);
    if (!conversation)
        return error;
    const QJsonArray arguments {idText(conversation->id), displayName(userId)};
    m_hub.sendSharedToUsers(
        m_store.memberIds(conversation->id), started ? u"UserTyping"_s : u"UserStoppedTyping"_s,
        [&](const QString &) { return arguments; }, userId);
    return HubResult::ok();
}

// Updates the store for the caller only and sends no event. It works in a locked conversation too.
HubResult ChatHub::markRead(qint64 userId, const Args &args)
{
    HubResult error;
    const auto conversation = memberConversation(userId, args.at(0), &error);
    if (!conversation)
        return error;
    m_store.markRead(conversation->id, userId);
    return HubResult::ok();
}

} // namespace devserver
