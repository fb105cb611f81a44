/*
 * Runs the group commands against the hub and turns a refusal into actionFailed. Removing,
 * granting and renaming hand their task and failure text to report; leaving has its own path
 * because success also changes the conversation list. No signal is emitted once the chat is
 * disposed.
 */
#include "chat_group.h"

#include "chat_vm.h"
#include "conversation_list_vm.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

ChatGroup::ChatGroup(ChatVM &chat, ChatState &state, SignalRService &hub)
    : ChatPart(chat, state)
    , m_hub(hub)
{ }

QCoro::Task<> ChatGroup::report(QCoro::Task<bool> command, QString failure)
{
    // The command lives in this frame until it ends.
    const AliveGuard alive(this);
    const bool ok = co_await std::move(command);
    if (!ok && alive)
        Q_EMIT actionFailed(failure);
}

void ChatGroup::removeMember(const QString &userId)
{
    report(m_hub.removeMemberFromGroup(m_chat.conversationId(), userId), kRemoveMemberFailed);
}

void ChatGroup::grantAdmin(const QString &userId)
{
    report(m_hub.setGroupAdmin(m_chat.conversationId(), userId), kGrantFailed);
}

void ChatGroup::renameGroup(const QString &name)
{
    report(rename(name), kRenameFailed);
}

QCoro::Task<bool> ChatGroup::rename(QString name)
{
    const QString trimmed = name.trimmed();
    // A blank name never reaches the hub; the false makes report emit kRenameFailed.
    if (trimmed.isEmpty())
        co_return false;
    co_return co_await m_hub.renameGroup(m_chat.conversationId(), trimmed);
}

void ChatGroup::leaveGroup()
{
    leave();
}

QCoro::Task<> ChatGroup::leave()
{
    const AliveGuard alive(this);
    // Taken before the co_await, since the code after it may run when this chat is already closed.
    ConversationListVM &list = m_chat.list();
    const QString id = m_chat.conversationId();
    const bool ok = co_await m_hub.leaveGroup(id);
    // The list outlives this chat, so the removal happens even if the chat
    // closed while the server answered.
    if (ok)
        list.removeConversation(id);
    if (!alive)
        co_return;
    if (ok)
        Q_EMIT left();
    else
        Q_EMIT actionFailed(kLeaveFailed);
}
