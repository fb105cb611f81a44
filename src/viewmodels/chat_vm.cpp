#include "chat_vm.h"

#include "message_list_model.h"

#include "conversation_list_vm.h"
#include "services/signalr_service.h"
#include "session.h"

#include <QTimer>

// The chat is the QObject parent and also holds each part in a unique_ptr. The pointers are
// destroyed before the QObject base, and a part leaves its parent as it goes, so it is not deleted
// twice.
ChatPart::ChatPart(ChatVM &chat, ChatState &state)
    : QObject(&chat)
    , m_chat(chat)
    , m_state(state)
{ }

bool ChatPart::isDisposed() const
{
    return m_chat.isDisposed();
}

ChatVM::ChatVM(QString conversationId, ApiService &api, SignalRService &hub, ConversationListVM &list,
    AppSession &session, QObject *parent)
    : QObject(parent)
    , m_id(std::move(conversationId))
    , m_hub(hub)
    , m_list(list)
    , m_session(session)
{
    m_state.conversation = list.find(m_id);
    m_shown = shown();

    m_timeline = std::make_unique<ChatTimeline>(*this, m_state, api, hub);
    m_composer = std::make_unique<ChatComposer>(*this, m_state, api, hub);
    m_search = std::make_unique<ChatSearch>(*this, m_state);
    m_actions = std::make_unique<ChatActions>(*this, m_state, hub);
    m_group = std::make_unique<ChatGroup>(*this, m_state, hub);

    // Everything this chat hears from outside, in one place, so that
    // disposing stops all of it.
    ChatTimeline *t = m_timeline.get();
    m_subscriptions = {
        connect(&hub, &SignalRService::onMessageReceived, t, &ChatTimeline::onMessageReceived),
        connect(&hub, &SignalRService::onMessageEdited, t, &ChatTimeline::onMessageEdited),
        connect(&hub, &SignalRService::onMessageDeleted, t, &ChatTimeline::onMessageDeleted),
        connect(&hub, &SignalRService::onPinnedMessagesChanged, t, &ChatTimeline::onPinnedMessagesChanged),
        connect(&hub, &SignalRService::onReactionUpdated, t, &ChatTimeline::onReactionUpdated),
        connect(&hub, &SignalRService::onUserTyping, t, &ChatTimeline::onUserTyping),
        connect(&hub, &SignalRService::onUserStoppedTyping, t, &ChatTimeline::onUserStoppedTyping),
        connect(&hub, &SignalRService::onReconnected, t, &ChatTimeline::onReconnected),
        // The list is the record's one writer (lock, last message, unread);
        // this chat reads it.
        connect(&list, &ConversationListVM::conversationChanged, this, &ChatVM::followRecord),
    };
    // What was unread as the conversation opened: still on the record when
    // the chat opened first, else cleared by the click that opened it.
    const int cleared = list.takeClearedUnread(m_id);
    const int unread = m_state.conversation ? m_state.conversation->unreadCount : 0;
    t->messageModel()->setUnreadAtOpening(unread > 0 ? unread : cleared);
    // The rows mark the search's hits and its current match.
    connect(m_search.get(), &ChatSearch::changed, t->messageModel(), &MessageListModel::followSearch);

    QTimer::singleShot(0, t, [t] { t->open(); });
}

ChatVM::~ChatVM()
{
    // Must run in the destructor body, while the parts it calls still exist.
    dispose();
}

void ChatVM::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest: a reload that fails after this point finds the flag in
    // scheduleResyncRetry() and does not start the timer stopped below.
    m_disposed = true;
    for (const auto &subscription : std::as_const(m_subscriptions))
        disconnect(subscription);
    m_subscriptions.clear();
    m_search->cancelPending();
    m_timeline->stopResyncRetry();
    m_composer->stopTyping();
    m_list.closeConversation(m_id);
}

const QString &ChatVM::userId() const
{
    return m_session.userId;
}

std::optional<MessageDto> ChatVM::messageById(const QString &id) const
{
    const int i = m_timeline->indexOfMessage(id);
    if (i >= 0)
        return m_state.messages[i];
    // A pinned message can be older than the loaded pages, so it may be found only here.
    for (const MessageDto &pinned : m_state.pinnedMessages) {
        if (pinned.id == id)
            return pinned;
    }
    return std::nullopt;
}

void ChatVM::followRecord(const QString &id)
{
    if (id != m_id)
        return;
    // A new record for this id replaces ours; one that left the list is kept.
    if (ConversationPtr record = m_list.find(m_id))
        m_state.conversation = std::move(record);
    // Taken after the record is replaced and compared with the previous snapshot, which must stay
    // untouched until the lock check below has used it. Only the step from unlocked to locked
    // clears the reply.
    const Shown now = shown();
    if (now == m_shown)
        return;
    // A chat that becomes locked answers nothing any more.
    if (now.isLocked && !m_shown.isLocked)
        m_composer->clearReply();
    m_shown = now;
    Q_EMIT conversationChanged();
}

ChatVM::Shown ChatVM::shown() const
{
    // The record's address is only compared, so a replaced record counts as a change even when its
    // visible values are equal.
    return {m_state.conversation.get(), conversationName(), conversationAvatarUrl(), isGroup(), isLocked(),
        memberCount()};
}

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
    // Zero when there is no record or its member list is absent.
    return m_state.conversation && m_state.conversation->members ? int(m_state.conversation->members->size())
                                                                 : 0;
}
