// ConversationListVM: the search filter.

#include "conversation_list_vm.h"

QString ConversationListVM::normalizeQuery(const QString &searchText)
{
    // Only the ends are trimmed: "  Team A " becomes "team a", with the inner space kept.
    return searchText.trimmed().toLower();
}

bool ConversationListVM::matches(const ConversationDto &conversation, const QString &normalizedQuery)
{
    // Plain lower-casing: "hoa" does not find "Hòa", "HÒA" does.
    return normalizedQuery.isEmpty() || conversation.name.toLower().contains(normalizedQuery);
}

bool ConversationListVM::matchesQuery(const ConversationDto &conversation)
{
    // The rule of matches(), over the cached lowered name.
    if (m_query.isEmpty())
        return true;
    // The key is the record's address, so an entry has to go when its record leaves the list.
    // Comparing the name as well catches a record renamed in place.
    LoweredName &cached = m_loweredNames[&conversation];
    if (cached.lowered.isNull() || cached.name != conversation.name) {
        cached.name = conversation.name;
        cached.lowered = conversation.name.toLower();
    }
    return cached.lowered.contains(m_query);
}

void ConversationListVM::refilterAll(bool sameRecords)
{
    if (m_query.isEmpty()) {
        // With no query both lists have the same order, which lets other methods use one index for
        // both.
        m_state.filtered = m_state.conversations;
    } else {
        QList<ConversationPtr> filtered;
        for (const auto &c : std::as_const(m_state.conversations)) {
            if (matchesQuery(*c))
                filtered.append(c);
        }
        m_state.filtered = std::move(filtered);
    }
    publish({ListChange {sameRecords ? ListChange::Refilter : ListChange::Replace}});
}

void ConversationListVM::search(const QString &text)
{
    m_state.searchText = text;
    // The query must be set before refilterAll(), which matches against it.
    m_query = normalizeQuery(text);
    clearError();
    refilterAll(true);
}
