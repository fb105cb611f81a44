#include "services/signalr_service.h"

#include "logging.h"
#include "session.h"
#include "utils/alive_guard.h"
#include "utils/json_utils.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {

// A hub argument as an object for the record readers; anything that is not
// an object reads as an empty one, which gives a record with empty fields.
const boost::json::object &toMap(const boost::json::value &value)
{
    static const boost::json::object empty;
    return value.is_object() ? value.get_object() : empty;
}

// The text form of an argument: strings as they are, numbers in digits.
QString text(const boost::json::value &value)
{
    return json_utils::toStr(&value);
}

// Reads a record, or absent when its structure is unusable (for example
// "reactions" that is not a list): such an event is dropped, it must not
// disturb the connection or the other listeners.
template<typename Record>
std::optional<Record> readRecord(const boost::json::value &value)
{
    try {
        return Record::fromJson(toMap(value));
    } catch (const JsonConversionError &) {
        return std::nullopt;
    }
}

void deleteLaterDeleter(hub::HubConnection *connection)
{
    // Connections are often released from inside their own signals.
    connection->deleteLater();
}

} // namespace

SignalRService::SignalRService(TokenRefresher refresher, AppSession &session, QObject *parent)
    : QObject(parent)
    , retryPolicyFactory([] { return std::make_shared<hub::ForeverRetryPolicy>(); })
    , m_refresher(std::move(refresher))
    , m_session(session)
{ }

SignalRService::~SignalRService() = default;

SignalRService::ConnectionPtr SignalRService::buildConnection()
{
    ConnectionPtr connection(new hub::HubConnection(hubUrl), deleteLaterDeleter);
    const AliveGuard self(this);
    connection->setTokenSource([self](QString refusedToken) -> QCoro::Task<QString> {
        if (!self)
            co_return QString();
        co_return co_await self->getAccessToken(std::move(refusedToken));
    });
    connection->setRetryPolicy(retryPolicyFactory ? retryPolicyFactory() : nullptr);
    if (configureConnection)
        configureConnection(*connection);
    return connection;
}

QCoro::Task<> SignalRService::connect()
{
    if (m_current && m_current->state() != hub::ConnectionState::Disconnected)
        co_return;

    ConnectionPtr connection = buildConnection();
    m_current = connection;
    hub::HubConnection *const raw = connection.get();
    // Each lifecycle callback acts only for the current connection.
    QObject::connect(raw, &hub::HubConnection::reconnecting, this, [this, raw] {
        if (m_current.get() == raw)
            Q_EMIT onConnectionChanged(false);
    });
    QObject::connect(raw, &hub::HubConnection::reconnected, this, [this, raw] {
        if (m_current.get() != raw)
            return;
        Q_EMIT onConnectionChanged(true);
        if (m_current.get() == raw)
            Q_EMIT onReconnected();
    });
    QObject::connect(raw, &hub::HubConnection::closed, this, [this, raw] {
        if (m_current.get() == raw)
            Q_EMIT onConnectionChanged(false);
    });
    registerHandlers(*raw);
    const std::weak_ptr<hub::HubConnection> weak = connection;
    connection.reset();
    co_await start(weak, false);
}

QCoro::Task<> SignalRService::start(std::weak_ptr<hub::HubConnection> weak, bool isRetry)
{
    const AliveGuard alive(this);
    hub::HubConnection *connecting = nullptr;
    if (const ConnectionPtr connection = weak.lock())
        connecting = connection.get();
    if (!connecting)
        co_return;
    // No strong reference is held across the wait: disconnect() must be able
    // to let the connection go, and its destruction ends the start.
    const hub::StartResult result = co_await connecting->start();
    if (!alive)
        co_return;
    const ConnectionPtr connection = weak.lock();
    if (!connection || connection != m_current)
        co_return;
    if (result.ok) {
        Q_EMIT onConnectionChanged(true);
        if (isRetry && alive && connection == m_current)
            Q_EMIT onReconnected();
        co_return;
    }
    qCWarning(lcSignalR).noquote() << u"Start error: %1"_s.arg(result.error);
    QTimer::singleShot(startRetryDelayMs, this, [this, weak] {
        const ConnectionPtr retry = weak.lock();
        if (!retry || retry != m_current || retry->state() != hub::ConnectionState::Disconnected)
            return;
        start(weak, true);
    });
}

QCoro::Task<> SignalRService::disconnect()
{
    const ConnectionPtr connection = std::exchange(m_current, nullptr);
    Q_EMIT onConnectionChanged(false);
    if (connection)
        co_await connection->stop();
}

bool SignalRService::isConnected() const
{
    return m_current && m_current->state() == hub::ConnectionState::Connected;
}

QCoro::Task<QString> SignalRService::getAccessToken(QString refusedToken)
{
    AppSession &session = m_session;
    // A token the server turned down although it has not expired (its
    // signing key changed, say after a restart) is as good as expired: the
    // refresh token still works, and without a refresh every attempt until
    // "exp" would be refused. Only the session's current token needs it; one
    // a refresh has replaced meanwhile is not renewed again. A refused
    // refresh ends the session through the REST client.
    const bool refused = !refusedToken.isEmpty() && refusedToken == session.accessToken;
    if ((refused || session.isAccessTokenExpired()) && m_refresher) {
        // The refresh's outcome is not ours to judge: a failed one leaves the
        // old token, and an exception must not break the connection attempt.
        try {
            co_await m_refresher();
        } catch (...) { }
    }
    // Read after the refresh; a failed refresh leaves the old token and the
    // attempt that uses it fails and is retried. A copy: QCoro's co_return
    // of a non-const lvalue moves from it and would empty the session's token.
    co_return QString(session.accessToken);
}

QCoro::Task<bool> SignalRService::tryInvoke(QString method, boost::json::array arguments)
{
    if (!isConnected())
        co_return false;
    const hub::InvocationResult result = co_await m_current->invoke(method, std::move(arguments));
    if (result.ok)
        co_return true;
    qCWarning(lcSignalR).noquote() << u"Invoke \"%1\" error: %2"_s.arg(method, result.error);
    co_return false;
}

QCoro::Task<std::optional<boost::json::value>> SignalRService::safeInvoke(
    QString method, boost::json::array arguments)
{
    if (!isConnected())
        co_return std::nullopt;
    hub::InvocationResult result = co_await m_current->invoke(method, std::move(arguments));
    if (result.ok)
        co_return std::move(result.result);
    qCWarning(lcSignalR).noquote() << u"Invoke \"%1\" error: %2"_s.arg(method, result.error);
    co_return std::nullopt;
}

QCoro::Task<std::optional<ConversationDto>> SignalRService::invokeForConversation(
    QString method, boost::json::array arguments)
{
    const std::optional<boost::json::value> value =
        co_await safeInvoke(std::move(method), std::move(arguments));
    if (!value)
        co_return std::nullopt;
    std::optional<ConversationDto> conversation = readRecord<ConversationDto>(*value);
    if (!conversation || conversation->id.isEmpty())
        co_return std::nullopt;
    co_return conversation;
}

namespace {

// Waits for a call whose answer nobody needs.
QCoro::Task<> completion(QCoro::Task<std::optional<boost::json::value>> call)
{
    co_await std::move(call);
}

boost::json::string str(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace

QCoro::Task<bool> SignalRService::sendMessage(SendMessageRequest request)
{
    return tryInvoke(u"SendMessage"_s, {request.toJson()});
}

QCoro::Task<bool> SignalRService::notifyFileUploaded(QString conversationId, AttachmentDto attachment)
{
    return tryInvoke(u"NotifyFileUploaded"_s, {str(conversationId), attachment.toJson()});
}

QCoro::Task<bool> SignalRService::editMessage(EditMessageRequest request)
{
    return tryInvoke(u"EditMessage"_s, {request.toJson()});
}

QCoro::Task<bool> SignalRService::deleteMessage(QString messageId, QString conversationId)
{
    return tryInvoke(u"DeleteMessage"_s, {str(messageId), str(conversationId)});
}

QCoro::Task<bool> SignalRService::pinMessage(QString messageId, QString conversationId)
{
    return tryInvoke(u"PinMessage"_s, {str(messageId), str(conversationId)});
}

QCoro::Task<bool> SignalRService::unpinMessage(QString messageId, QString conversationId)
{
    return tryInvoke(u"UnpinMessage"_s, {str(messageId), str(conversationId)});
}

QCoro::Task<> SignalRService::toggleReaction(ToggleReactionRequest request)
{
    return completion(safeInvoke(u"ToggleReaction"_s, {request.toJson()}));
}

QCoro::Task<> SignalRService::startTyping(QString conversationId)
{
    return completion(safeInvoke(u"StartTyping"_s, {str(conversationId)}));
}

QCoro::Task<> SignalRService::stopTyping(QString conversationId)
{
    return completion(safeInvoke(u"StopTyping"_s, {str(conversationId)}));
}

QCoro::Task<> SignalRService::markRead(QString conversationId)
{
    return completion(safeInvoke(u"MarkConversationRead"_s, {str(conversationId)}));
}

QCoro::Task<std::optional<ConversationDto>> SignalRService::openDirectConversation(QString otherUserId)
{
    return invokeForConversation(u"OpenDirectConversation"_s, {str(otherUserId)});
}

QCoro::Task<std::optional<ConversationDto>> SignalRService::createGroup(
    QString groupName, QStringList memberIds)
{
    boost::json::array members;
    for (const QString &id : memberIds)
        members.push_back(str(id));
    boost::json::object body;
    body["groupName"] = str(groupName);
    body["memberIds"] = std::move(members);
    return invokeForConversation(u"CreateGroup"_s, {std::move(body)});
}

QCoro::Task<bool> SignalRService::addMemberToGroup(QString conversationId, QString userId)
{
    return tryInvoke(u"AddMemberToGroup"_s, {str(conversationId), str(userId)});
}

QCoro::Task<bool> SignalRService::removeMemberFromGroup(QString conversationId, QString userId)
{
    return tryInvoke(u"RemoveMemberFromGroup"_s, {str(conversationId), str(userId)});
}

QCoro::Task<bool> SignalRService::setGroupAdmin(QString conversationId, QString userId)
{
    return tryInvoke(u"SetGroupAdmin"_s, {str(conversationId), str(userId)});
}

QCoro::Task<bool> SignalRService::leaveGroup(QString conversationId)
{
    return tryInvoke(u"LeaveGroup"_s, {str(conversationId)});
}

QCoro::Task<bool> SignalRService::renameGroup(QString conversationId, QString newName)
{
    return tryInvoke(u"RenameGroup"_s, {str(conversationId), str(newName)});
}

void SignalRService::registerHandlers(hub::HubConnection &connection)
{
    // Handlers hold the service weakly: a connection being wound down may
    // outlive it by a moment.
    const AliveGuard self(this);
    using Args = const boost::json::array &;

    // Messages are most of the traffic: they are read member by member into
    // the record (the on() handlers below take the same events when they
    // come in another shape).
    const auto messageEvent = [](auto deliver) {
        return [deliver](const hub::protocol::ObjectEvent &event) {
            const auto fields = hub::protocol::memberSlots<MessageDto::kJsonKeyCount>(
                event.members, &MessageDto::jsonKeyIndex);
            std::optional<MessageDto> message;
            try {
                message = MessageDto::fromFields(fields);
            } catch (const JsonConversionError &) {
                return; // unusable structure: dropped, as below
            }
            deliver(*message);
        };
    };
    connection.onObjectEvent(u"ReceiveMessage"_s, messageEvent([self](const MessageDto &message) {
        if (self)
            Q_EMIT self->onMessageReceived(message);
    }));
    connection.onObjectEvent(u"MessageEdited"_s, messageEvent([self](const MessageDto &message) {
        if (self)
            Q_EMIT self->onMessageEdited(message);
    }));
    connection.on(u"ReceiveMessage"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        if (auto message = readRecord<MessageDto>(args[0]))
            Q_EMIT self->onMessageReceived(*message);
    });
    connection.on(u"MessageEdited"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        if (auto message = readRecord<MessageDto>(args[0]))
            Q_EMIT self->onMessageEdited(*message);
    });
    connection.on(u"MessageDeleted"_s, [self](Args args) {
        // The message id comes first here, unlike the other events.
        if (args.size() < 2 || !self)
            return;
        Q_EMIT self->onMessageDeleted({text(args[1]), text(args[0])});
    });
    connection.on(u"PinnedMessagesChanged"_s, [self](Args args) {
        if (args.size() < 2 || !self)
            return;
        PinnedMessagesNotice notice {text(args[0]), {}};
        if (args[1].is_array()) {
            for (const boost::json::value &item : args[1].get_array()) {
                auto message = readRecord<MessageDto>(item);
                if (!message)
                    return;
                notice.messages.append(std::move(*message));
            }
        } else if (!args[1].is_null()) {
            // Not a list: we cannot tell what the pins are, so keep what we have.
            return;
        }
        Q_EMIT self->onPinnedMessagesChanged(notice);
    });
    connection.on(u"UserTyping"_s, [self](Args args) {
        if (args.size() < 2 || !self)
            return;
        Q_EMIT self->onUserTyping({text(args[0]), text(args[1])});
    });
    connection.on(u"UserStoppedTyping"_s, [self](Args args) {
        if (args.size() < 2 || !self)
            return;
        Q_EMIT self->onUserStoppedTyping({text(args[0]), text(args[1])});
    });
    connection.on(u"ConversationCreated"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        if (auto conversation = readRecord<ConversationDto>(args[0]))
            Q_EMIT self->onConversationCreated(*conversation);
    });
    connection.on(u"AddedToConversation"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        if (auto conversation = readRecord<ConversationDto>(args[0]))
            Q_EMIT self->onAddedToConversation(*conversation);
    });
    connection.on(u"RemovedFromConversation"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        Q_EMIT self->onRemovedFromConversation(text(args[0]));
    });
    connection.on(u"ConversationLockChanged"_s, [self](Args args) {
        if (args.size() < 2 || !self)
            return;
        // Only the JSON literal true locks; the text "true" does not.
        Q_EMIT self->onConversationLockChanged({text(args[0]), args[1].is_bool() && args[1].get_bool()});
    });
    connection.on(u"ReactionUpdated"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        if (auto reaction = readRecord<ReactionDto>(args[0]))
            Q_EMIT self->onReactionUpdated(*reaction);
    });
    connection.on(u"UserOnline"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        Q_EMIT self->onUserOnline(text(args[0]));
    });
    connection.on(u"UserOffline"_s, [self](Args args) {
        if (args.empty() || !self)
            return;
        Q_EMIT self->onUserOffline(text(args[0]));
    });
}
