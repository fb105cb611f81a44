/*
 * Answers questions about the chat record and computes new message and reaction lists from old
 * ones. The functions change none of their arguments; the caller stores the result. Page merging
 * relies on two opposite orders, loaded messages oldest first and pages newest first.
 */
#include "chat_state.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

QString ChatState::searchLabel() const
{
    if (searchResults.isEmpty())
        return u"0/0"_s;
    return QString::number(searchCurrentIndex + 1) + u'/' + QString::number(searchTotal());
}

int ChatState::currentMatchMessageIndex() const
{
    if (searchCurrentIndex < 0 || searchCurrentIndex >= searchTotal())
        return -1;
    return searchResults[searchCurrentIndex];
}

bool ChatState::isPinned(const QString &messageId) const
{
    for (const MessageDto &pinned : pinnedMessages) {
        if (pinned.id == messageId)
            return true;
    }
    return false;
}

namespace chat {

namespace {

// The server's instant of a message, to the microsecond.
std::pair<qint64, int> instantOf(const MessageDto &m)
{
    // Pairs compare by millisecond first, then by the extra microseconds, which order messages
    // sent within one millisecond.
    return {m.sentAt.toMSecsSinceEpoch(), m.sentAtExtraMicros};
}

} // namespace

QList<MessageDto> mergeNewestPage(const QList<MessageDto> &loaded, const QList<MessageDto> &page)
{
    if (page.isEmpty())
        return loaded;
    QSet<QString> inPage;
    inPage.reserve(page.size());
    for (const MessageDto &m : page)
        inPage.insert(m.id);
    // The page is newest first, so its last message marks the start of the range it replaces.
    const auto freshStart = instantOf(page.constLast());
    const auto freshEnd = instantOf(page.constFirst());
    QList<MessageDto> merged;
    merged.reserve(loaded.size() + page.size());
    // Every id once: a loaded message the page also holds is shown where and
    // as the page has it, whatever instant its event gave it.
    QSet<QString> shown;
    shown.reserve(loaded.size() + page.size());
    const auto add = [&](const MessageDto &m) {
        if (!shown.contains(m.id)) {
            shown.insert(m.id);
            merged.append(m);
        }
    };
    for (const MessageDto &m : loaded) {
        // A loaded message inside the page's range but missing from the page is dropped. With
        // loaded instants 1, 2, 3, 5 and a page of 4, 2, the result is 1, 2, 4, 5.
        if (instantOf(m) < freshStart && !inPage.contains(m.id))
            add(m);
    }
    for (auto it = page.crbegin(); it != page.crend(); ++it)
        add(*it);
    for (const MessageDto &m : loaded) {
        // No inPage check is needed here: the page's messages are already in shown, so add skips
        // them.
        if (instantOf(m) > freshEnd)
            add(m);
    }
    return merged;
}

QList<ReactionSummaryDto> changeReactionCount(
    const QList<ReactionSummaryDto> &summaries, const QString &emoji, int delta, Reacted reacted)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < summaries.size(); ++i) {
        if (summaries[i].emoji == emoji) {
            found = i;
            break;
        }
    }
    // An emoji without a tally starts from 0, so +1 creates it, while -1 gives a negative count
    // that is not inserted below.
    const ReactionSummaryDto base = found >= 0 ? summaries[found] : ReactionSummaryDto {emoji, 0, false};
    ReactionSummaryDto updated {
        emoji, base.count + delta, reacted == Reacted::keep ? base.hasReacted : reacted == Reacted::yes};

    QList<ReactionSummaryDto> result = summaries;
    if (found >= 0)
        result.removeAt(found);
    if (updated.count > 0)
        result.insert(found >= 0 ? found : result.size(), updated);
    return result;
}

QList<ReactionSummaryDto> applyReaction(
    const QList<ReactionSummaryDto> &summaries, const ReactionDto &reaction, bool mine)
{
    QList<ReactionSummaryDto> result = summaries;
    // The old emoji is lowered before the new one is raised: a tally of 2 for the old and none for
    // the new becomes 1 and 1. Someone else's reaction keeps this user's own mark.
    if (!reaction.previousEmoji.isEmpty())
        result = changeReactionCount(result, reaction.previousEmoji, -1, mine ? Reacted::no : Reacted::keep);
    if (!reaction.isRemove && !reaction.emoji.isEmpty())
        result = changeReactionCount(result, reaction.emoji, +1, mine ? Reacted::yes : Reacted::keep);
    return result;
}

QList<int> searchMessages(
    const QList<MessageDto> &messages, const LoweredContents &lowered, const QString &needle)
{
    QList<int> results;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MessageDto &m = messages[i];
        if (m.isDeleted || m.type == MessageType::system)
            continue;
        // An empty needle would match every eligible message; evaluateSearch turns blank queries
        // away before calling.
        if (lowered.at(i).contains(needle))
            results.append(int(i));
    }
    return results;
}

} // namespace chat
