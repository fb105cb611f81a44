// ConversationListVM: loading the list, with the journal of the changes a
// reload in flight has not seen and their replay on top of its answer.

#include "conversation_list_vm.h"

#include "services/api_service.h"
#include "utils/alive_guard.h"

#include <QTimer>
#include <algorithm>

QCoro::Task<> ConversationListVM::loadConversations(bool silent)
{
    const AliveGuard alive(this);
    // Every change from here on may be missing from the answer.
    const quint64 first = m_nextChange;
    m_loadsInFlight.append(first);
    if (!silent) {
        m_state.isLoading = true;
        clearError();
        publish({});
    }
    QString failure;
    try {
        QList<ConversationPtr> list = co_await m_api.getConversations();
        if (!alive)
            co_return;
        if (first < m_appliedLoad) {
            // A reload started later has already answered: this one is older.
            finishLoad(first);
            if (!silent) {
                m_state.isLoading = false;
                publish({});
            }
            co_return;
        }
        m_appliedLoad = first;
        m_failedReloads = 0;
        // Unread counts, last messages and lock flags are the server's now,
        // with what happened since the reload started applied on top.
        m_state.conversations = std::move(list);
        reindex();
        replay(first);
        finishLoad(first);
        recountUnread();
        m_state.isLoading = false;
        clearError();
        refilterAll();
        for (const ConversationPtr &record : std::as_const(m_state.conversations))
            Q_EMIT conversationChanged(record->id);
        co_return;
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    finishLoad(first);
    if (silent) {
        if (!m_retryPending && !silentRetryDelaysMs.isEmpty()) {
            const int delayMs = silentRetryDelaysMs.value(
                std::min<qsizetype>(m_failedReloads, silentRetryDelaysMs.size() - 1));
            ++m_failedReloads;
            m_retryPending = true;
            QTimer::singleShot(delayMs, this, [this] {
                m_retryPending = false;
                loadConversations(true);
            });
        }
        co_return;
    }
    m_state.isLoading = false;
    m_state.error = failure;
    publish({});
}

void ConversationListVM::finishLoad(quint64 first)
{
    m_loadsInFlight.removeOne(first);
    if (m_loadsInFlight.isEmpty()) {
        m_journal.clear();
        return;
    }
    const quint64 oldest = *std::min_element(m_loadsInFlight.cbegin(), m_loadsInFlight.cend());
    m_journal.removeIf([oldest](const Change &change) { return change.number < oldest; });
}

void ConversationListVM::journal(Change change)
{
    change.number = m_nextChange++;
    if (!m_loadsInFlight.isEmpty())
        m_journal.append(std::move(change));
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

void ConversationListVM::replay(quint64 first)
{
    auto &list = m_state.conversations;
    for (const Change &change : std::as_const(m_journal)) {
        if (change.number < first)
            continue;
        const ConversationPtr record = m_byId.value(change.conversationId);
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
                m_byId.insert(placed->id, placed);
                break;
            }
            // As when it came: the count is the list's, the newer last message stays.
            placed->unreadCount = record->unreadCount;
            if (!placed->lastMessage || (record->lastMessage && holds(*record, *placed->lastMessage)))
                placed->lastMessage = record->lastMessage;
            list[list.indexOf(record)] = placed;
            m_byId.insert(placed->id, placed);
            break;
        }
        case Change::Remove:
            list.removeIf([&change](const ConversationPtr &c) { return c->id == change.conversationId; });
            m_byId.remove(change.conversationId);
            break;
        case Change::Read:
            if (record)
                record->unreadCount = 0;
            break;
        }
    }
    // The open chat marks what it shows as read; an answer made before the
    // server heard so still counts it.
    if (m_openId) {
        if (const ConversationPtr open = m_byId.value(*m_openId))
            open->unreadCount = 0;
    }
}
