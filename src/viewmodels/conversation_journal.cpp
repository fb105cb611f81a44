#include "conversation_journal.h"

#include <algorithm>

void ConversationJournal::finishLoad(quint64 first)
{
    m_loadsInFlight.removeOne(first);
    if (m_loadsInFlight.isEmpty()) {
        m_changes.clear();
        return;
    }
    const quint64 oldest = *std::min_element(m_loadsInFlight.cbegin(), m_loadsInFlight.cend());
    m_changes.removeIf([oldest](const Change &change) { return change.number < oldest; });
}

void ConversationJournal::keep(Change change)
{
    change.number = m_nextChange++;
    if (!m_loadsInFlight.isEmpty())
        m_changes.append(std::move(change));
}

quint64 ConversationJournal::startLoad()
{
    const quint64 first = m_nextChange;
    m_loadsInFlight.append(first);
    return first;
}

void ConversationJournal::applyAnswer(quint64 first, QList<ConversationPtr> &list,
    QHash<QString, ConversationPtr> &byId, const std::optional<QString> &openId)
{
    m_appliedLoad = first;
    replay(first, list, byId);
    // The open chat marks what it shows as read; an answer made before the
    // server heard so still counts it.
    if (openId) {
        if (const ConversationPtr open = byId.value(*openId))
            open->unreadCount = 0;
    }
    finishLoad(first);
}

namespace {

std::pair<qint64, int> instant(const MessageDto &m)
{
    return {m.sentAt.toMSecsSinceEpoch(), m.sentAtExtraMicros};
}

// Whether a record's last message is this message or a newer one: the
// server made the record after it had this message, and counted it.
bool holds(const ConversationDto &record, const MessageDto &message)
{
    if (!record.lastMessage)
        return false;
    return record.lastMessage->id == message.id || instant(*record.lastMessage) >= instant(message);
}

} // namespace

void ConversationJournal::replay(
    quint64 first, QList<ConversationPtr> &list, QHash<QString, ConversationPtr> &byId) const
{
    for (const Change &change : std::as_const(m_changes)) {
        if (change.number < first)
            continue;
        const ConversationPtr record = byId.value(change.conversationId);
        switch (change.kind) {
        case Change::Message:
            if (!record || holds(*record, *change.message))
                break; // already in the answer (or a reload for it is on its way)
            record->lastMessage = change.message;
            if (change.countsUnread)
                ++record->unreadCount;
            list.move(list.indexOf(record), 0);
            break;
        case Change::MessageDeleted:
            if (record && record->lastMessage && record->lastMessage->id == change.messageId)
                record->lastMessage = record->lastMessage->asDeleted();
            break;
        case Change::Lock:
            if (record)
                record->isLocked = change.locked;
            break;
        case Change::Place: {
            auto placed = std::make_shared<ConversationDto>(*change.record);
            if (!record) {
                list.prepend(placed);
                byId.insert(placed->id, placed);
                break;
            }
            // As when it came: the count is the list's, the newer last message stays.
            placed->unreadCount = record->unreadCount;
            if (!placed->lastMessage || (record->lastMessage && holds(*record, *placed->lastMessage)))
                placed->lastMessage = record->lastMessage;
            list[list.indexOf(record)] = placed;
            byId.insert(placed->id, placed);
            break;
        }
        case Change::Remove:
            list.removeIf([&change](const ConversationPtr &c) { return c->id == change.conversationId; });
            byId.remove(change.conversationId);
            break;
        case Change::Read:
            if (record)
                record->unreadCount = 0;
            break;
        }
    }
}
