/*
 * Debounces the query, matches it against the loaded messages and steps through the matches. The
 * results live in the shared state as message indexes, while the view needs rows, so the timeline
 * converts them on each read. One signal covers every property.
 */
#include "chat_search.h"

#include "chat_timeline.h"
#include "chat_vm.h"

ChatSearch::ChatSearch(ChatVM &chat, ChatState &state)
    : ChatPart(chat, state)
{
    m_timer.setSingleShot(true);
    // Reads the query when the timer fires, so only the last one of a burst is evaluated.
    connect(&m_timer, &QTimer::timeout, this, [this] { evaluateSearch(m_pendingQuery); });
    connect(chat.timeline(), &ChatTimeline::countChanged, this, &ChatSearch::followRows);
}

void ChatSearch::followRows()
{
    if (currentMatchMessageIndex() >= 0)
        Q_EMIT changed();
}

int ChatSearch::currentMatchRow() const
{
    return m_chat.timeline()->rowOfIndex(currentMatchMessageIndex());
}

// Emits nothing; callers emit once their whole change is made.
void ChatSearch::clearResults()
{
    m_state.searchQuery.clear();
    m_state.searchResults.clear();
    m_state.searchCurrentIndex = -1;
}

void ChatSearch::startSearch()
{
    m_state.isSearching = true;
    clearResults();
    Q_EMIT changed();
}

void ChatSearch::stopSearch()
{
    // A search still waiting for its delay would open results for a bar
    // that is closed.
    m_timer.stop();
    m_state.isSearching = false;
    clearResults();
    Q_EMIT changed();
}

void ChatSearch::search(const QString &query)
{
    m_pendingQuery = query;
    m_timer.start(searchDebounceMs);
}

void ChatSearch::refresh()
{
    // Goes through the delay again, so a burst of content changes costs one search.
    if (m_state.isSearching && !m_state.searchQuery.isEmpty())
        search(m_state.searchQuery);
}

void ChatSearch::evaluateSearch(const QString &query)
{
    if (query.trimmed().isEmpty()) {
        clearResults();
        Q_EMIT changed();
        return;
    }
    // Spaces inside and around the words are part of what is looked for.
    m_state.searchResults =
        chat::searchMessages(m_state.messages, m_chat.timeline()->lowered(), query.toLower());
    m_state.searchQuery = query;
    // Matches ascend from oldest to newest, so the search opens on the newest: 7 matches give
    // index 6, shown as "7/7".
    m_state.searchCurrentIndex = m_state.searchResults.isEmpty() ? -1 : m_state.searchTotal() - 1;
    Q_EMIT changed();
}

void ChatSearch::searchNext()
{
    if (m_state.searchResults.isEmpty())
        return;
    m_state.searchCurrentIndex = (m_state.searchCurrentIndex + 1) % m_state.searchTotal();
    Q_EMIT changed();
}

void ChatSearch::searchPrevious()
{
    if (m_state.searchResults.isEmpty())
        return;
    const int total = m_state.searchTotal();
    // Adding the total keeps the remainder from going negative: from 0 of 7, (0 + 7 - 1) % 7 is 6,
    // the last match.
    m_state.searchCurrentIndex = (m_state.searchCurrentIndex + total - 1) % total;
    Q_EMIT changed();
}
