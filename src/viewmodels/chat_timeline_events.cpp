// The chat's timeline as the hub's events change it: new, edited and deleted
// messages, pins, reactions and the typing line.

#include "chat_timeline.h"

#include "chat_vm.h"
#include "services/signalr_service.h"

void ChatTimeline::onMessageReceived(const MessageDto &message)
{
    if (message.conversationId != m_chat.conversationId())
        return;
    // Already shown: a reload after a reconnect can bring a message before
    // its event does.
    if (m_index.contains(message.id))
        return;
    // The list, the id index and the lowered texts change together before the announcement,
    // because a slot that runs on the signal may look the message up. The index is given the size
    // after the append, and the new row is size - 1: with 50 messages loaded, it is announced as
    // one insert at 50.
    m_state.messages.append(message);
    const qsizetype size = m_state.messages.size();
    m_index.appended(message, size);
    m_lowered.append(message);
    announce({{ListChange::Insert, int(size - 1), 1}});
    // The user's own messages, sent from here or elsewhere, cause no read mark.
    if (message.senderId != userId())
        m_hub.markRead(m_chat.conversationId());
}

void ChatTimeline::onMessageEdited(const MessageDto &message)
{
    if (message.conversationId != m_chat.conversationId())
        return;
    const int i = m_index.indexOf(message.id);
    if (i < 0)
        return;
    MessageDto &loaded = m_state.messages[i];
    // The loaded reactions are carried over, so an edit never changes what onReactionUpdated has
    // built up. The pinned copy below takes the message as it came.
    loaded = message.copyWith({.reactions = loaded.reactions});
    m_lowered.update(i, loaded);
    bool pinnedChanged = false;
    for (MessageDto &pinned : m_state.pinnedMessages) {
        if (pinned.id == message.id) {
            pinned = message;
            pinnedChanged = true;
        }
    }
    // The number of messages is the same, so this goes out without announce(), which would also
    // emit countChanged.
    Q_EMIT messagesChanged({{ListChange::Update, i, 1}});
    if (pinnedChanged)
        Q_EMIT pinnedMessagesChanged();
}

void ChatTimeline::onMessageDeleted(const MessageDeletedNotice &notice)
{
    if (notice.conversationId != m_chat.conversationId())
        return;
    ListChanges changes;
    auto &messages = m_state.messages;
    // A deleted message stays in the list as a placeholder, so indexes and the id index remain
    // valid. The scan covers the whole list because replies quoting the message can stand anywhere
    // in it.
    for (qsizetype i = 0; i < messages.size(); ++i) {
        MessageDto &m = messages[i];
        if (m.id == notice.messageId)
            m = m.asDeleted();
        else if (m.replyToMessageId == notice.messageId)
            m = m.copyWith({.replyToContent = kDeletedMessageText});
        else
            continue;
        m_lowered.update(i, m);
        // Neighbouring rows join into one change: updates at 3, 4 and 7 become {3, count 2} and
        // {7, count 1}.
        if (!changes.isEmpty() && changes.last().row + changes.last().count == i)
            ++changes.last().count;
        else
            changes.append({ListChange::Update, int(i), 1});
    }
    if (!changes.isEmpty())
        Q_EMIT messagesChanged(changes);
    // Runs even when no loaded message matched, since the reply target is held by the composer and
    // not by this list.
    m_chat.composer()->dropReplyTarget(notice.messageId);
    m_chat.search()->refresh();
}

void ChatTimeline::onPinnedMessagesChanged(const PinnedMessagesNotice &notice)
{
    if (notice.conversationId != m_chat.conversationId())
        return;
    // The notice carries the full pinned list, so it replaces ours instead of being merged.
    m_state.pinnedMessages = notice.messages;
    Q_EMIT pinnedMessagesChanged();
}

void ChatTimeline::onReactionUpdated(const ReactionDto &reaction)
{
    if (reaction.conversationId != m_chat.conversationId())
        return;
    const int i = m_index.indexOf(reaction.messageId);
    if (i < 0)
        return;
    MessageDto &message = m_state.messages[i];
    // The last argument tells whether the reaction is this user's own. The text is untouched, so
    // the lowered contents need no update.
    message.reactions = chat::applyReaction(message.reactions, reaction, reaction.userId == userId());
    Q_EMIT messagesChanged({{ListChange::Update, i, 1}});
}

void ChatTimeline::onUserTyping(const TypingNotice &notice)
{
    if (notice.conversationId != m_chat.conversationId())
        return;
    m_state.typingText = notice.name + kTypingSuffix;
    Q_EMIT typingChanged();
}

void ChatTimeline::onUserStoppedTyping(const TypingNotice &notice)
{
    if (notice.conversationId != m_chat.conversationId())
        return;
    m_state.typingText.clear();
    Q_EMIT typingChanged();
}
