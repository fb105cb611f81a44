#pragma once

#include "lowered_contents.h"
#include "models/conversation_dto.h"
#include "models/message_dto.h"
#include "models/reaction_dto.h"

#include <QList>
#include <QString>
#include <optional>

// Everything one open chat shows. The chat object changes it in place (its
// lists are never shared, so no change copies them) and announces each change
// with one signal.
struct ChatState
{
    // Shared with the conversation list; absent when the list did not know it.
    ConversationPtr conversation;
    // Oldest first, newest last.
    QList<MessageDto> messages;
    QString messageText;
    QString typingText;
    bool isLoading = true;
    bool isLoadingOlder = false;
    bool hasMore = true;
    std::optional<QString> error;
    std::optional<MessageDto> replyingTo;
    // 0 to 1 in steps of 0.01 while a file uploads.
    std::optional<double> uploadProgress;
    // In the server's order.
    QList<MessageDto> pinnedMessages;
    bool isSearching = false;
    QString searchQuery;
    // Indexes into `messages`, ascending.
    QList<int> searchResults;
    // Position in searchResults, -1 for none.
    int searchCurrentIndex = -1;

    int searchTotal() const { return int(searchResults.size()); }
    // "0/0", or the current position counted from 1 and the total ("3/7").
    QString searchLabel() const;
    // The messages index of the current match, -1 for none.
    int currentMatchMessageIndex() const;
    bool isPinned(const QString &messageId) const;
    bool isPinned(const MessageDto &message) const { return isPinned(message.id); }
    // An absent conversation counts as unlocked.
    bool isLocked() const { return conversation && conversation->isLocked; }
};

namespace chat {

enum class Reacted { no, yes, keep };

// Adds delta to one emoji's tally. A tally that falls to 0 disappears; an
// existing one keeps its place; a new one goes last.
QList<ReactionSummaryDto> changeReactionCount(
    const QList<ReactionSummaryDto> &summaries, const QString &emoji, int delta, Reacted reacted);

// The tallies after one reaction event. A change of emoji comes as one event
// naming the old emoji in previousEmoji; a removal only names it there.
QList<ReactionSummaryDto> applyReaction(
    const QList<ReactionSummaryDto> &summaries, const ReactionDto &reaction, bool mine);

// Indexes of the messages a search needle finds: not deleted, not system,
// content lower-cased (`lowered`, index for index) containing the needle
// (already lower-cased).
QList<int> searchMessages(
    const QList<MessageDto> &messages, const LoweredContents &lowered, const QString &needle);

// The loaded messages (oldest first) after a reload whose page (newest
// first, as the server sends it) replaces everything between its oldest and
// newest instants: what the server had then wins, older loaded messages
// stay, and so do the newer ones (they arrived after the page was made).
// Each message id appears once in the result, the page's version winning.
QList<MessageDto> mergeNewestPage(const QList<MessageDto> &loaded, const QList<MessageDto> &page);

} // namespace chat
