/*
 * Runs the user's commands on a message as coroutines over the hub. An invokable looks the message
 * up by id and starts a coroutine it does not wait for, so coroutine parameters are taken by
 * value: the caller's references may be gone after the first suspension. Code that resumes and
 * then touches this object tests an AliveGuard first.
 */
#include "chat_actions.h"

#include "chat_timeline.h"
#include "chat_vm.h"
#include "services/signalr_service.h"
#include "utils/alive_guard.h"

ChatActions::ChatActions(ChatVM &chat, ChatState &state, SignalRService &hub)
    : ChatPart(chat, state)
    , m_hub(hub)
{ }

// A refusal made by the command itself and a refusal by the hub both arrive as false, so they show
// the same failure text.
QCoro::Task<> ChatActions::report(QCoro::Task<bool> command, QString failure)
{
    // The command lives in this frame until it ends.
    const AliveGuard alive(this);
    const bool ok = co_await std::move(command);
    if (!ok && alive)
        Q_EMIT actionFailed(failure);
}

// --- Edit and delete

void ChatActions::editMessage(const QString &messageId, const QString &newText)
{
    if (const auto message = m_chat.messageById(messageId))
        report(edit(*message, newText), kEditFailed);
}

QCoro::Task<bool> ChatActions::edit(MessageDto message, QString newText)
{
    // Trimmed before the comparison, so adding only outer spaces to "hi" counts as no change and
    // the hub is not called.
    const QString trimmed = newText.trimmed();
    if (trimmed.isEmpty() || trimmed == message.content || m_state.isLocked())
        co_return false;
    const EditMessageRequest request {message.id, m_chat.conversationId(), trimmed};
    co_return co_await m_hub.editMessage(request);
}

void ChatActions::deleteMessage(const QString &messageId)
{
    if (const auto message = m_chat.messageById(messageId))
        report(remove(*message), kDeleteFailed);
}

QCoro::Task<bool> ChatActions::remove(MessageDto message)
{
    if (m_state.isLocked())
        co_return false;
    co_return co_await m_hub.deleteMessage(message.id, m_chat.conversationId());
}

// --- Pins and reactions

void ChatActions::togglePin(const QString &messageId)
{
    // The failure wording is chosen before the wait, so a pin event that arrives meanwhile does
    // not change it.
    if (const auto message = m_chat.messageById(messageId))
        report(pin(*message), m_state.isPinned(messageId) ? kUnpinFailed : kPinFailed);
}

QCoro::Task<bool> ChatActions::pin(MessageDto message)
{
    if (m_state.isLocked() || message.isDeleted)
        co_return false;
    if (m_state.isPinned(message))
        co_return co_await m_hub.unpinMessage(message.id, m_chat.conversationId());
    co_return co_await m_hub.pinMessage(message.id, m_chat.conversationId());
}

void ChatActions::toggleReaction(const QString &messageId, const QString &emoji)
{
    if (const auto message = m_chat.messageById(messageId))
        react(*message, emoji);
}

QCoro::Task<> ChatActions::react(MessageDto message, QString emoji)
{
    const ToggleReactionRequest request {message.id, m_chat.conversationId(), emoji};
    // The outcome is dropped: a refused reaction emits no actionFailed.
    co_await m_hub.toggleReaction(request);
}

// --- Forward

void ChatActions::forwardMessage(const QString &messageId, const QString &targetConversationId)
{
    if (const auto message = m_chat.messageById(messageId))
        forward(*message, targetConversationId);
}

QCoro::Task<bool> ChatActions::forwardTo(MessageDto message, QString target)
{
    // The existing attachment is announced in the target conversation; nothing is uploaded again.
    if (const auto attachment = message.attachment())
        co_return co_await m_hub.notifyFileUploaded(target, *attachment);
    const SendMessageRequest request {target, message.content, MessageType::text};
    co_return co_await m_hub.sendMessage(request);
}

QCoro::Task<> ChatActions::forward(MessageDto message, QString target)
{
    const AliveGuard alive(this);
    // The target is copied, not moved, because the forwarded signal still needs it.
    const bool ok = co_await forwardTo(std::move(message), target);
    if (!alive)
        co_return;
    if (ok)
        Q_EMIT forwarded(target);
    else
        Q_EMIT actionFailed(kForwardFailed);
}

// --- Jump

void ChatActions::findMessageIndex(const QString &messageId)
{
    jump(messageId);
}

QCoro::Task<> ChatActions::jump(QString messageId)
{
    const AliveGuard alive(this);
    ChatTimeline &timeline = *m_chat.timeline();
    int index = timeline.indexOfMessage(messageId);
    // Ends when the message is found, the load limit is reached or no older page is left. A
    // message already loaded costs no load.
    for (int load = 0; index < 0 && load < maxJumpLoads && m_state.hasMore; ++load) {
        co_await timeline.olderPage();
        if (!alive)
            co_return;
        index = timeline.indexOfMessage(messageId);
    }
    // Emitted for a failed search too, with the index still negative, so whoever asked gets an
    // answer unless this object is gone.
    Q_EMIT jumpResolved(messageId, timeline.rowOfIndex(index));
}
