#pragma once

#include "models/conversation_dto.h"
#include "models/hub_requests.h"
#include "models/message_dto.h"
#include "models/reaction_dto.h"
#include "services/hub/hub_connection.h"
#include "services/hub_notices.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>

class AppSession;

// The application's one real-time connection to the chat hub, and the only
// way the rest of the application talks to it: one operation per hub method,
// one signal per server event. Signals outlive connections, so listeners
// attach once and keep receiving across reconnections, sign-out and sign-in.
//
// A lost connection reconnects forever; a failed start is retried every
// startRetryDelayMs. Every callback, timer and completion of a connection
// that is no longer the current one does nothing.
class SignalRService : public QObject
{
    Q_OBJECT
public:
    // Refreshes the session's access token (single-flight, shared with the
    // REST client). Its answer is not examined.
    using TokenRefresher = std::function<QCoro::Task<std::optional<bool>>()>;

    explicit SignalRService(TokenRefresher refresher, AppSession &session, QObject *parent = nullptr);
    ~SignalRService() override;

    // The hub address: the server base URL followed by "hubs/chat"; the
    // application context sets it.
    QUrl hubUrl;
    // Delay before retrying a failed start.
    int startRetryDelayMs = 10000;
    // The reconnection policy for each new connection.
    std::function<std::shared_ptr<hub::RetryPolicy>()> retryPolicyFactory;
    // Lets tests shorten a new connection's time limits before it starts.
    std::function<void(hub::HubConnection &)> configureConnection;

    // Builds and starts a connection unless one is already in use. Completes
    // after the first start attempt, whatever its outcome; never fails.
    QCoro::Task<> connect();
    // Forgets the current connection, reports false and stops it. Never fails.
    QCoro::Task<> disconnect();
    // True only while the current connection is Connected.
    virtual bool isConnected() const;
    // The token for each connection attempt: the session's access token,
    // refreshed first when it has expired or when the server refused it at
    // the attempt before (`refusedToken`, see HubConnection::TokenSource).
    QCoro::Task<QString> getAccessToken(QString refusedToken = {});

    // Hub methods (virtual so that state objects can be tested against a
    // recording stand-in). Each returns at once (false / absent) when not connected.
    virtual QCoro::Task<bool> sendMessage(SendMessageRequest request);
    virtual QCoro::Task<bool> notifyFileUploaded(QString conversationId, AttachmentDto attachment);
    virtual QCoro::Task<bool> editMessage(EditMessageRequest request);
    virtual QCoro::Task<bool> deleteMessage(QString messageId, QString conversationId);
    virtual QCoro::Task<bool> pinMessage(QString messageId, QString conversationId);
    virtual QCoro::Task<bool> unpinMessage(QString messageId, QString conversationId);
    virtual QCoro::Task<> toggleReaction(ToggleReactionRequest request);
    virtual QCoro::Task<> startTyping(QString conversationId);
    virtual QCoro::Task<> stopTyping(QString conversationId);
    virtual QCoro::Task<> markRead(QString conversationId);
    virtual QCoro::Task<std::optional<ConversationDto>> openDirectConversation(QString otherUserId);
    virtual QCoro::Task<std::optional<ConversationDto>> createGroup(QString groupName, QStringList memberIds);
    virtual QCoro::Task<bool> addMemberToGroup(QString conversationId, QString userId);
    virtual QCoro::Task<bool> removeMemberFromGroup(QString conversationId, QString userId);
    virtual QCoro::Task<bool> setGroupAdmin(QString conversationId, QString userId);
    virtual QCoro::Task<bool> leaveGroup(QString conversationId);
    virtual QCoro::Task<bool> renameGroup(QString conversationId, QString newName);

    // The two wrappers every hub method goes through. Neither throws nor
    // retries; a failure is logged as a warning with the error attached.
    QCoro::Task<bool> tryInvoke(QString method, boost::json::array arguments);
    QCoro::Task<std::optional<boost::json::value>> safeInvoke(QString method, boost::json::array arguments);

Q_SIGNALS:
    void onConnectionChanged(bool connected);
    void onReconnected();
    void onMessageReceived(const MessageDto &message);
    void onMessageEdited(const MessageDto &message);
    void onMessageDeleted(const MessageDeletedNotice &notice);
    void onPinnedMessagesChanged(const PinnedMessagesNotice &notice);
    void onUserTyping(const TypingNotice &notice);
    void onUserStoppedTyping(const TypingNotice &notice);
    void onConversationCreated(const ConversationDto &conversation);
    void onAddedToConversation(const ConversationDto &conversation);
    void onRemovedFromConversation(const QString &conversationId);
    void onConversationLockChanged(const LockNotice &notice);
    void onReactionUpdated(const ReactionDto &reaction);
    void onUserOnline(const QString &userId);
    void onUserOffline(const QString &userId);

private:
    using ConnectionPtr = std::shared_ptr<hub::HubConnection>;

    ConnectionPtr buildConnection();
    QCoro::Task<> start(std::weak_ptr<hub::HubConnection> connection, bool isRetry = false);
    void registerHandlers(hub::HubConnection &connection);
    QCoro::Task<std::optional<ConversationDto>> invokeForConversation(
        QString method, boost::json::array arguments);

    TokenRefresher m_refresher;
    AppSession &m_session;
    ConnectionPtr m_current;
};
