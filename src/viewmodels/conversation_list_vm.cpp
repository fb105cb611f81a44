/*
 * Keeps the conversation list, its filtered view and the unread total in step while the hub, the
 * user and the mute store change them. A mutation edits the shared records, adjusts m_totalUnread
 * and then calls publish(), which tells listeners about the state, the filtered rows and the
 * total. Changes that a reload's answer may lack also go to the journal, before the list is
 * touched. m_byId finds records by id and has to follow each replacement in the list.
 */
#include "conversation_list_vm.h"

#include "mute_store.h"
#include "services/signalr_service.h"
#include "session.h"

ConversationListVM::ConversationListVM(
    ApiService &api, SignalRService &hub, AppSession &session, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_session(session)
{
    connect(&hub, &SignalRService::onMessageReceived, this, &ConversationListVM::onMessageReceived);
    connect(&hub, &SignalRService::onMessageDeleted, this, &ConversationListVM::onMessageDeleted);
    // The signal's record is copied into one of our own, because listed records are shared and
    // edited in place.
    connect(&hub, &SignalRService::onConversationCreated, this,
        [this](const ConversationDto &c) { addOrUpdateConversation(std::make_shared<ConversationDto>(c)); });
    connect(&hub, &SignalRService::onAddedToConversation, this,
        [this](const ConversationDto &c) { addOrUpdateConversation(std::make_shared<ConversationDto>(c)); });
    connect(&hub, &SignalRService::onRemovedFromConversation, this, &ConversationListVM::removeConversation);
    connect(&hub, &SignalRService::onConversationLockChanged, this, &ConversationListVM::onLockChanged);
    // What happened while the connection was down was not heard here, so the list is loaded again,
    // without the loading state.
    connect(&hub, &SignalRService::onReconnected, this, [this] { loadConversations(true); });
}

int ConversationListVM::indexOf(const QString &id) const
{
    const ConversationPtr record = m_byId.value(id);
    // The hash rejects an unknown id without a scan; a known one is then searched by pointer,
    // since positions shift with each new message.
    return record ? int(m_state.conversations.indexOf(record)) : -1;
}

void ConversationListVM::reindex()
{
    m_byId.clear();
    m_byId.reserve(m_state.conversations.size());
    // The cached names are keyed by the addresses of the replaced records.
    m_loweredNames.clear();
    const auto &list = m_state.conversations;
    // Backwards, so the first record with an id is the one kept.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        m_byId.insert((*it)->id, *it);
}

void ConversationListVM::recountUnread()
{
    int total = 0;
    for (const auto &c : std::as_const(m_state.conversations))
        total += countedUnread(*c);
    m_totalUnread = total;
}

int ConversationListVM::countedUnread(const ConversationDto &conversation) const
{
    // A muted conversation keeps its own count but adds nothing to the total.
    return isMuted(conversation.id) ? 0 : conversation.unreadCount;
}

void ConversationListVM::setMutes(MuteStore *mutes)
{
    if (m_mutes == mutes)
        return;
    if (m_mutes)
        disconnect(m_mutes, nullptr, this, nullptr);
    m_mutes = mutes;
    if (mutes)
        connect(mutes, &MuteStore::mutedChanged, this, &ConversationListVM::onMutedChanged);
    // Another store can change which conversations count, so the total is summed afresh.
    recountUnread();
    publish({});
}

bool ConversationListVM::isMuted(const QString &conversationId) const
{
    return m_mutes && m_mutes->isMuted(m_session.userId, conversationId);
}

void ConversationListVM::setMuted(const QString &conversationId, bool muted)
{
    // The total is left alone here; onMutedChanged() recounts it when the store signals.
    if (m_mutes)
        m_mutes->setMuted(m_session.userId, conversationId, muted);
}

void ConversationListVM::onMutedChanged(const QString &userId, const QString &conversationId)
{
    // Mutes are kept per user, so a change for another user does not concern this list.
    if (userId != m_session.userId)
        return;
    recountUnread();
    if (const ConversationPtr record = find(conversationId))
        publishUpdated(record);
    else
        publish({});
}

ConversationPtr ConversationListVM::find(const QString &id) const
{
    return m_byId.value(id);
}

void ConversationListVM::publish(const ListChanges &changes)
{
    Q_EMIT stateChanged();
    if (!changes.isEmpty())
        Q_EMIT filteredChanged(changes);
    // Comparing with the last published total keeps the signal quiet when nothing moved. Callers
    // must therefore update m_totalUnread before publishing.
    if (m_totalUnread != m_publishedUnread) {
        m_publishedUnread = m_totalUnread;
        Q_EMIT totalUnreadChanged();
    }
}

void ConversationListVM::publishUpdated(const ConversationPtr &record)
{
    clearError();
    ListChanges changes;
    const auto &filtered = m_state.filtered;
    for (qsizetype i = 0; i < filtered.size(); ++i) {
        // A record hidden by the search gives no row change, yet its conversationChanged is still
        // emitted below.
        if (filtered[i] == record)
            changes.append({ListChange::Update, int(i), 1});
    }
    publish(changes);
    Q_EMIT conversationChanged(record->id);
}

void ConversationListVM::markRead(const QString &id)
{
    journal({.kind = Change::Read, .conversationId = id});
    const int i = indexOf(id);
    if (i < 0)
        return;
    const ConversationPtr &record = m_state.conversations[i];
    // Kept even when nothing was unread, so that an older count is never
    // taken for this opening.
    m_clearedUnread.insert(id, record->unreadCount);
    // Subtract before the count is zeroed: a total of 7 with 3 unread here becomes 4, or stays 7
    // if the conversation is muted.
    m_totalUnread -= countedUnread(*record);
    record->unreadCount = 0;
    publishUpdated(record);
}

int ConversationListVM::takeClearedUnread(const QString &id)
{
    // Taking also removes the entry, so a second call gives 0.
    return m_clearedUnread.take(id);
}

void ConversationListVM::openConversation(const QString &id)
{
    // Set first, so that messages arriving from now on are not counted as unread.
    m_openId = id;
    markRead(id);
    // The chat opening it has already taken what was unread.
    m_clearedUnread.remove(id);
}

void ConversationListVM::closeConversation(const QString &id)
{
    // Another chat may have been opened meanwhile; its id stays.
    if (m_openId == id)
        m_openId.reset();
}

void ConversationListVM::addOrUpdateConversation(ConversationPtr conversation)
{
    if (!conversation)
        return;
    const QString id = conversation->id;
    // The journal gets its own copy, because placeConversation() overwrites the count and perhaps
    // the last message of the one it lists.
    journal({.kind = Change::Place,
        .conversationId = id,
        .record = std::make_shared<ConversationDto>(*conversation)});
    placeConversation(std::move(conversation));
    Q_EMIT conversationChanged(id);
}

void ConversationListVM::placeConversation(ConversationPtr conversation)
{
    clearError();
    const int i = indexOf(conversation->id);
    if (i < 0) {
        m_state.conversations.prepend(conversation);
        m_byId.insert(conversation->id, conversation);
        m_totalUnread += countedUnread(*conversation);
        ListChanges changes;
        if (matchesQuery(*conversation)) {
            m_state.filtered.prepend(conversation);
            changes.append({ListChange::Insert, 0, 1});
        }
        publish(changes);
        return;
    }
    // Holding the old record keeps its address valid for the lookups below. The total needs no
    // change, as the count is carried over.
    const ConversationPtr old = m_state.conversations[i];
    // The count is ours (the server's copy may be stale); the last message is
    // kept when the new record carries none.
    conversation->unreadCount = old->unreadCount;
    if (!conversation->lastMessage)
        conversation->lastMessage = old->lastMessage;
    m_state.conversations[i] = conversation;
    m_byId.insert(conversation->id, conversation);
    m_loweredNames.remove(old.get());

    const int f = m_query.isEmpty() ? i : int(m_state.filtered.indexOf(old));
    // A new name can change the match. With the query "team", renaming "Team A" to "Sales" removes
    // the row, and the reverse rename brings it in.
    const bool nowMatches = matchesQuery(*conversation);
    if (f >= 0 && nowMatches) {
        m_state.filtered[f] = conversation;
        publish({ListChange {ListChange::Update, f, 1}});
    } else if (f >= 0) {
        m_state.filtered.removeAt(f);
        publish({ListChange {ListChange::Remove, f, 1}});
    } else if (nowMatches) {
        // Its place among the matches depends on the full list's order, so the filter is run
        // again.
        refilterAll();
    } else {
        publish({});
    }
}

void ConversationListVM::removeConversation(const QString &id)
{
    journal({.kind = Change::Remove, .conversationId = id});
    clearError();
    m_state.conversations.removeIf([this, &id](const ConversationPtr &c) {
        if (c->id != id)
            return false;
        // Counted out while the record is still at hand.
        m_totalUnread -= countedUnread(*c);
        m_loweredNames.remove(c.get());
        return true;
    });
    m_byId.remove(id);
    ListChanges changes;
    auto &filtered = m_state.filtered;
    // Going backwards keeps the remaining indexes valid, here and for whoever replays the changes:
    // matches at 5 and 2 are removed in that order.
    for (qsizetype i = filtered.size() - 1; i >= 0; --i) {
        if (filtered[i]->id == id) {
            filtered.removeAt(i);
            changes.append({ListChange::Remove, int(i), 1});
        }
    }
    publish(changes);
}
