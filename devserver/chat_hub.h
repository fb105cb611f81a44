#pragma once

#include "hub_server.h"
#include "store.h"
#include "wire_json.h"

namespace devserver {

// The chat hub's methods and the events they cause. Every method checks that the caller belongs
// to the conversation it touches; failures come back as completion errors.
class ChatHub
{
public:
    ChatHub(Store &store, WireJson &json, HubServer &hub);

    HubResult invoke(HubConnection &caller, const QString &target, const QJsonArray &arguments);

    // Shared with REST and the fault hooks.
    void announceMessage(const MessageRow &message);
    void setLocked(qint64 conversationId, bool locked);
    void sendConversationToMembers(qint64 conversationId, const QString &event, qint64 onlyUserId = 0);
    qint64 postSystemMessage(qint64 conversationId, qint64 actorId, const QString &content);
    std::optional<qint64> joinSource(qint64 userId, const QString &type, const QString &code, QString *error);

    static constexpr int maxContentLength = 4000;
    static constexpr int maxGroupNameLength = 100;
    static constexpr int maxGroupMembers = 500;

private:
    using Args = QJsonArray;
    HubResult sendMessage(qint64 userId, const Args &args);
    HubResult notifyFileUploaded(qint64 userId, const Args &args);
    HubResult editMessage(qint64 userId, const Args &args);
    HubResult deleteMessage(qint64 userId, const Args &args);
    HubResult pinMessage(qint64 userId, const Args &args, bool pin);
    HubResult toggleReaction(qint64 userId, const Args &args);
    HubResult typing(qint64 userId, const Args &args, bool started);
    HubResult markRead(qint64 userId, const Args &args);
    HubResult openDirect(qint64 userId, const Viewer &viewer, const Args &args);
    HubResult createGroup(qint64 userId, const Viewer &viewer, const Args &args);
    HubResult addMember(qint64 userId, const Args &args);
    HubResult removeMember(qint64 userId, const Args &args);
    HubResult setAdmin(qint64 userId, const Args &args);
    HubResult leaveGroup(qint64 userId, const Args &args);
    HubResult renameGroup(qint64 userId, const Args &args);

    // Loads the conversation when the user is a member; otherwise fills `error`.
    std::optional<ConversationRow> memberConversation(qint64 userId, const QJsonValue &id, HubResult *error);
    std::optional<ConversationRow> adminGroup(qint64 userId, const QJsonValue &id, HubResult *error);
    std::optional<MessageRow> messageIn(
        const ConversationRow &conversation, const QJsonValue &id, HubResult *error);
    void sendPinnedList(qint64 conversationId);
    QString displayName(qint64 userId) const;

    Store &m_store;
    WireJson &m_json;
    HubServer &m_hub;
};

// The kinds of source group users can join, as {"code", "name"} objects.
QJsonArray sourceTypeList();

// Reads an id argument that may come as a JSON string or number.
qint64 idArgument(const QJsonValue &value);

} // namespace devserver
