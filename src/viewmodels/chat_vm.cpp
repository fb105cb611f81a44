#include "chat_vm.h"

#include "conversation_list_vm.h"
#include "logging.h"
#include "message_list_model.h"
#include "pinned_messages_model.h"
#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"

#include <algorithm>

namespace {

QList<MessageDto> reversed(QList<MessageDto> page)
{
    std::reverse(page.begin(), page.end());
    return page;
}

// The server's instant of a message, to the microsecond.
std::pair<qint64, int> instantOf(const MessageDto &m)
{
    return {m.sentAt.toMSecsSinceEpoch(), m.sentAtExtraMicros};
}

QString describe(const std::exception &e)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e))
        return api->message();
    return QString::fromUtf8(e.what());
}

} // namespace

ChatVM::ChatVM(QString conversationId, ApiService &api, SignalRService &hub, ConversationListVM &list,
    AppSession &session, QObject *parent)
    : QObject(parent)
    , m_id(std::move(conversationId))
    , m_api(api)
    , m_hub(hub)
    , m_list(list)
    , m_session(session)
{
    m_state.conversation = list.find(m_id);

    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { evaluateSearch(m_pendingQuery); });
    m_typingTimer.setSingleShot(true);
    connect(&m_typingTimer, &QTimer::timeout, this, &ChatVM::stopTyping);

    m_subscriptions = {
        connect(&hub, &SignalRService::onMessageReceived, this, &ChatVM::onMessageReceived),
        connect(&hub, &SignalRService::onMessageEdited, this, &ChatVM::onMessageEdited),
        connect(&hub, &SignalRService::onMessageDeleted, this, &ChatVM::onMessageDeleted),
        connect(&hub, &SignalRService::onPinnedMessagesChanged, this, &ChatVM::onPinnedMessagesChanged),
        connect(&hub, &SignalRService::onReactionUpdated, this, &ChatVM::onReactionUpdated),
        connect(&hub, &SignalRService::onUserTyping, this, &ChatVM::onUserTyping),
        connect(&hub, &SignalRService::onUserStoppedTyping, this, &ChatVM::onUserStoppedTyping),
        connect(&hub, &SignalRService::onReconnected, this,
            [this] {
                syncMissedMessages();
                loadPinnedMessages();
            }),
        connect(&hub, &SignalRService::onConversationLockChanged, this, &ChatVM::onLockChanged),
        connect(&list, &ConversationListVM::stateChanged, this, &ChatVM::followListRecord),
    };

    m_messageModel = new MessageListModel(*this, this);
    m_pinnedModel = new PinnedMessagesModel(*this, this);

    QTimer::singleShot(0, this, [this] { open(); });
}

ChatVM::~ChatVM()
{
    dispose();
}

void ChatVM::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    m_searchTimer.stop();
    m_typingTimer.stop();
    if (m_typingFlag) {
        m_typingFlag = false;
        m_hub.stopTyping(m_id);
    }
    m_list.closeConversation(m_id);
}

const QString &ChatVM::userId() const
{
    return m_session.userId;
}

void ChatVM::publish(Change change)
{
    // The error says why the conversation is not shown. Nothing here loads it
    // again, so a later change (the pinned list, a typing notice) must not
    // make the error disappear and leave an empty chat in its place; only a
    // load that succeeds clears it.
    if (change.error)
        m_state.error = std::move(change.error);
    if (!change.messages.isEmpty())
        Q_EMIT messagesChanged(change.messages);
    if (change.pinned)
        Q_EMIT pinnedMessagesChanged();
    Q_EMIT stateChanged();
}

void ChatVM::publish()
{
    publish(Change {});
}

void ChatVM::setMessages(QList<MessageDto> messages)
{
    const bool wasEmpty = m_state.messages.isEmpty();
    m_state.messages = std::move(messages);
    m_index.reset(m_state.messages);
    m_lowered.reset(m_state.messages);
    if (wasEmpty && m_state.messages.isEmpty())
        return;
    // The first page lands in an empty list as one block; anything else is
    // followed by message id.
    const ListChange change = wasEmpty ? ListChange {ListChange::Insert, 0, int(m_state.messages.size())}
                                       : ListChange {ListChange::Replace};
    Q_EMIT messagesChanged({change});
}

std::optional<MessageDto> ChatVM::messageById(const QString &id) const
{
    const int i = m_index.indexOf(id);
    if (i >= 0)
        return m_state.messages[i];
    for (const MessageDto &pinned : m_state.pinnedMessages) {
        if (pinned.id == id)
            return pinned;
    }
    return std::nullopt;
}

void ChatVM::followListRecord()
{
    // Only a new record for this id counts; a record that left the list is
    // kept, and changed fields of the same record are already ours.
    ConversationPtr record = m_list.find(m_id);
    if (!record || record == m_state.conversation)
        return;
    m_state.conversation = std::move(record);
    publish();
}

// --- Loading

QCoro::Task<> ChatVM::open()
{
    if (m_disposed)
        co_return;
    if (!m_state.conversation) {
        m_state.isLoading = false;
        publish({.error = kNotFound});
        co_return;
    }
    m_list.openConversation(m_id);
    auto messages = loadMessages();
    auto pinned = loadPinnedMessages();
    co_await messages;
    co_await pinned;
}

QCoro::Task<> ChatVM::loadMessages()
{
    QPointer<ChatVM> self(this);
    SignalRService &hub = m_hub;
    const QString id = m_id;
    QString failure;
    try {
        QList<MessageDto> page = co_await m_api.getMessages(id);
        if (!self || !self->alive())
            co_return;
        const bool full = page.size() == kPageSize;
        setMessages(reversed(std::move(page)));
        m_state.hasMore = full;
        m_state.isLoading = false;
        m_state.error.reset();
        publish();
        co_await hub.markRead(id);
        co_return;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!self || !self->alive())
        co_return;
    m_state.isLoading = false;
    publish({.error = failure});
}

QCoro::Task<> ChatVM::loadPinnedMessages()
{
    QPointer<ChatVM> self(this);
    try {
        QList<MessageDto> pinned = co_await m_api.getPinnedMessages(m_id);
        if (!self || !self->alive())
            co_return;
        m_state.pinnedMessages = std::move(pinned);
        publish({.pinned = true});
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Load pinned messages error" << e.what();
    }
}

QCoro::Task<> ChatVM::loadOlderMessages()
{
    if (m_state.isLoading || m_state.isLoadingOlder || !m_state.hasMore || m_state.messages.isEmpty())
        co_return;
    m_state.isLoadingOlder = true;
    publish();

    QPointer<ChatVM> self(this);
    const MessageDto &oldest = m_state.messages.constFirst();
    try {
        QList<MessageDto> page = co_await m_api.getMessages(m_id, oldest.sentAt, oldest.sentAtExtraMicros);
        if (!self || !self->alive())
            co_return;
        const bool full = page.size() == kPageSize;
        QList<MessageDto> older;
        older.reserve(page.size());
        for (auto it = page.crbegin(); it != page.crend(); ++it) {
            if (!m_index.contains(it->id))
                older.append(*it);
        }
        const int k = int(older.size());
        // A message that arrived meanwhile is already at the back; the page
        // goes in front of whatever is loaded now.
        // One by one from the newest: a list grows at its front in amortized
        // constant time, so the page costs its own length.
        for (auto it = older.crbegin(); it != older.crend(); ++it)
            m_state.messages.prepend(*it);
        m_index.prepended(older);
        m_lowered.prepend(older);
        for (int &result : m_state.searchResults)
            result += k;
        m_state.hasMore = full;
        m_state.isLoadingOlder = false;
        publish({.messages = k > 0 ? ListChanges {{ListChange::Insert, 0, k}} : ListChanges {}});
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Load older messages error" << e.what();
        if (self && self->alive()) {
            m_state.isLoadingOlder = false;
            publish();
        }
    }
}

QCoro::Task<> ChatVM::syncMissedMessages()
{
    if (!m_state.conversation)
        co_return;
    QPointer<ChatVM> self(this);
    SignalRService &hub = m_hub;
    const QString id = m_id;
    try {
        const QList<MessageDto> page = co_await m_api.getMessages(id);
        if (!self || !self->alive() || page.isEmpty())
            co_return;
        QList<MessageDto> fresh = reversed(page);
        const auto freshStart = instantOf(fresh.constFirst());
        QList<MessageDto> merged;
        merged.reserve(m_state.messages.size() + fresh.size());
        for (const MessageDto &m : std::as_const(m_state.messages)) {
            if (instantOf(m) < freshStart)
                merged.append(m);
        }
        merged.append(fresh);
        setMessages(std::move(merged));
        publish();
        if (m_state.isSearching && !m_state.searchQuery.isEmpty())
            search(m_state.searchQuery);
        co_await hub.markRead(id);
    } catch (const std::exception &e) {
        qCWarning(lcChat) << "Reload messages after reconnect error" << e.what();
    }
}

// --- Hub events

void ChatVM::onMessageReceived(const MessageDto &message)
{
    if (message.conversationId != m_id)
        return;
    m_state.messages.append(message);
    const qsizetype size = m_state.messages.size();
    m_index.appended(message, size);
    m_lowered.append(message);
    publish({.messages = {{ListChange::Insert, int(size - 1), 1}}});
    if (message.senderId != m_session.userId)
        m_hub.markRead(m_id);
}

void ChatVM::onMessageEdited(const MessageDto &message)
{
    if (message.conversationId != m_id)
        return;
    const int i = m_index.indexOf(message.id);
    if (i < 0)
        return;
    MessageDto &loaded = m_state.messages[i];
    loaded = message.copyWith({.reactions = loaded.reactions});
    m_lowered.update(i, loaded);
    bool pinnedChanged = false;
    for (MessageDto &pinned : m_state.pinnedMessages) {
        if (pinned.id == message.id) {
            pinned = message;
            pinnedChanged = true;
        }
    }
    publish({.messages = {{ListChange::Update, i, 1}}, .pinned = pinnedChanged});
}

void ChatVM::onMessageDeleted(const MessageDeletedNotice &notice)
{
    if (notice.conversationId != m_id)
        return;
    ListChanges changes;
    auto &messages = m_state.messages;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        MessageDto &m = messages[i];
        if (m.id == notice.messageId)
            m = m.asDeleted();
        else if (m.replyToMessageId == notice.messageId)
            m = m.copyWith({.replyToContent = kDeletedMessageText});
        else
            continue;
        m_lowered.update(i, m);
        if (!changes.isEmpty() && changes.last().row + changes.last().count == i)
            ++changes.last().count;
        else
            changes.append({ListChange::Update, int(i), 1});
    }
    if (m_state.replyingTo && m_state.replyingTo->id == notice.messageId)
        m_state.replyingTo.reset();
    publish({.messages = changes});
    if (m_state.isSearching && !m_state.searchQuery.isEmpty())
        search(m_state.searchQuery);
}

void ChatVM::onPinnedMessagesChanged(const PinnedMessagesNotice &notice)
{
    if (notice.conversationId != m_id)
        return;
    m_state.pinnedMessages = notice.messages;
    publish({.pinned = true});
}

void ChatVM::onReactionUpdated(const ReactionDto &reaction)
{
    if (reaction.conversationId != m_id)
        return;
    const int i = m_index.indexOf(reaction.messageId);
    if (i < 0)
        return;
    MessageDto &message = m_state.messages[i];
    message.reactions = chat::applyReaction(message.reactions, reaction, reaction.userId == m_session.userId);
    publish({.messages = {{ListChange::Update, i, 1}}});
}

void ChatVM::onUserTyping(const TypingNotice &notice)
{
    if (notice.conversationId != m_id)
        return;
    m_state.typingText = notice.name + kTypingSuffix;
    publish();
}

void ChatVM::onUserStoppedTyping(const TypingNotice &notice)
{
    if (notice.conversationId != m_id)
        return;
    m_state.typingText.clear();
    publish();
}

void ChatVM::onLockChanged(const LockNotice &notice)
{
    if (notice.conversationId != m_id)
        return;
    if (m_state.conversation && m_state.conversation->isLocked != notice.isLocked) {
        m_state.conversation->isLocked = notice.isLocked;
        // The record is the list's too: its row shows the lock.
        m_list.notifyChanged(m_id);
    }
    if (notice.isLocked)
        m_state.replyingTo.reset();
    publish();
}

// --- Property readers

QString ChatVM::conversationName() const
{
    return m_state.conversation ? m_state.conversation->name : QString();
}

QString ChatVM::conversationAvatarUrl() const
{
    return m_state.conversation ? m_state.conversation->avatarUrl : QString();
}

bool ChatVM::isGroup() const
{
    return m_state.conversation && m_state.conversation->type == ConversationType::group;
}

int ChatVM::memberCount() const
{
    return m_state.conversation && m_state.conversation->members ? int(m_state.conversation->members->size())
                                                                 : 0;
}

QString ChatVM::replyToMessageId() const
{
    return m_state.replyingTo ? m_state.replyingTo->id : QString();
}

QString ChatVM::replyToSenderName() const
{
    return m_state.replyingTo ? m_state.replyingTo->senderName : QString();
}

QString ChatVM::replyToContent() const
{
    return m_state.replyingTo ? m_state.replyingTo->content : QString();
}
