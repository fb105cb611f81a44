// ConversationListVM: loading the list; the changes a reload in flight has
// not seen are kept and replayed by the ConversationJournal.

#include "conversation_list_vm.h"

#include "services/api_service.h"
#include "utils/alive_guard.h"

#include <QTimer>
#include <algorithm>

QCoro::Task<> ConversationListVM::loadConversations(bool silent)
{
    const AliveGuard alive(this);
    // Every change from here on may be missing from the answer.
    const quint64 first = m_journal.startLoad();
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
        if (m_journal.isSuperseded(first)) {
            // A reload started later has already answered: this one is older.
            m_journal.finishLoad(first);
            if (!silent) {
                m_state.isLoading = false;
                publish({});
            }
            co_return;
        }
        m_failedReloads = 0;
        // Unread counts, last messages and lock flags are the server's now,
        // with what happened since the reload started applied on top.
        m_state.conversations = std::move(list);
        reindex();
        m_journal.applyAnswer(first, m_state.conversations, m_byId, m_openId);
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
    m_journal.finishLoad(first);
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
