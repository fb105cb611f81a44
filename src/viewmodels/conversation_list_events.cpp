// ConversationListVM: what the hub tells about the conversations.

#include "conversation_list_vm.h"

#include "session.h"

void ConversationListVM::onMessageReceived(const MessageDto &message)
{
    takeMessage(message);
    Q_EMIT messageArrived(message);
}

void ConversationListVM::takeMessage(const MessageDto &message)
{
    journal({.kind = Change::Message,
        .conversationId = message.conversationId,
        .message = message,
        .countsUnread = message.senderId != m_session.userId && message.type != MessageType::system &&
            m_openId != message.conversationId});
    const int i = indexOf(message.conversationId);
    if (i < 0) {
        // A conversation we do not know yet: the server's list brings it
        // together with this message.
        loadConversations(true);
        return;
    }
    const ConversationPtr record = m_state.conversations[i];
    // A reload whose answer already held this message counted it: a message
    // is counted once, whichever of the two arrives first.
    const bool counted = record->lastMessage && record->lastMessage->id == message.id;
    record->lastMessage = message;
    if (!counted && message.senderId != m_session.userId && message.type != MessageType::system &&
        m_openId != record->id) {
        ++record->unreadCount;
        if (!isMuted(record->id))
            ++m_totalUnread;
    }

    clearError();
    m_state.conversations.move(i, 0);
    ListChanges changes;
    // Order is the only thing that changes, and the name decides the match,
    // so `filtered` moves the same record to its front, if it holds it.
    const int f = m_query.isEmpty() ? i : int(m_state.filtered.indexOf(record));
    if (f >= 0) {
        m_state.filtered.move(f, 0);
        changes.append({ListChange::Move, f, 1, 0});
    }
    publish(changes);
    Q_EMIT conversationChanged(record->id);
}

void ConversationListVM::onMessageDeleted(const MessageDeletedNotice &notice)
{
    journal({.kind = Change::MessageDeleted,
        .conversationId = notice.conversationId,
        .messageId = notice.messageId});
    const ConversationPtr record = find(notice.conversationId);
    if (!record || !record->lastMessage || record->lastMessage->id != notice.messageId)
        return;
    record->lastMessage = record->lastMessage->asDeleted();
    publishUpdated(record);
}

void ConversationListVM::onLockChanged(const LockNotice &notice)
{
    journal({.kind = Change::Lock, .conversationId = notice.conversationId, .locked = notice.isLocked});
    const ConversationPtr record = find(notice.conversationId);
    if (!record)
        return;
    record->isLocked = notice.isLocked;
    publishUpdated(record);
}
