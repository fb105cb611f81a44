#include "conversation_list_vm.h"

#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "utils/alive_guard.h"

#include <QTimer>
#include <algorithm>

ConversationListVM::ConversationListVM(
    ApiService &api, SignalRService &hub, AppSession &session, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_session(session)
{
    connect(&hub, &SignalRService::onMessageReceived, this, &ConversationListVM::onMessageReceived);
    connect(&hub, &SignalRService::onMessageDeleted, this, &ConversationListVM::onMessageDeleted);
    connect(&hub, &SignalRService::onConversationCreated, this,
        [this](const ConversationDto &c) { addOrUpdateConversation(std::make_shared<ConversationDto>(c)); });
    connect(&hub, &SignalRService::onAddedToConversation, this,
        [this](const ConversationDto &c) { addOrUpdateConversation(std::make_shared<ConversationDto>(c)); });
    connect(&hub, &SignalRService::onRemovedFromConversation, this, &ConversationListVM::removeConversation);
    connect(&hub, &SignalRService::onConversationLockChanged, this, &ConversationListVM::onLockChanged);
    connect(&hub, &SignalRService::onReconnected, this, [this] { loadConversations(true); });
}

QString ConversationListVM::normalizeQuery(const QString &searchText)
{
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
    LoweredName &cached = m_loweredNames[&conversation];
    if (cached.lowered.isNull() || cached.name != conversation.name) {
        cached.name = conversation.name;
        cached.lowered = conversation.name.toLower();
    }
    return cached.lowered.contains(m_query);
}

int ConversationListVM::indexOf(const QString &id) const
{
    const ConversationPtr record = m_byId.value(id);
    return record ? int(m_state.conversations.indexOf(record)) : -1;
}

void ConversationListVM::reindex()
{
    m_byId.clear();
    m_byId.reserve(m_state.conversations.size());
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
        total += c->unreadCount;
    m_totalUnread = total;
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
    if (m_totalUnread != m_publishedUnread) {
        m_publishedUnread = m_totalUnread;
        Q_EMIT totalUnreadChanged();
    }
}

void ConversationListVM::refilterAll(bool sameRecords)
{
    if (m_query.isEmpty()) {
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

void ConversationListVM::publishUpdated(const ConversationPtr &record)
{
    clearError();
    ListChanges changes;
    const auto &filtered = m_state.filtered;
    for (qsizetype i = 0; i < filtered.size(); ++i) {
        if (filtered[i] == record)
            changes.append({ListChange::Update, int(i), 1});
    }
    publish(changes);
    Q_EMIT conversationChanged(record->id);
}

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

void ConversationListVM::search(const QString &text)
{
    m_state.searchText = text;
    m_query = normalizeQuery(text);
    clearError();
    refilterAll(true);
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
    m_totalUnread -= record->unreadCount;
    record->unreadCount = 0;
    publishUpdated(record);
}

int ConversationListVM::takeClearedUnread(const QString &id)
{
    return m_clearedUnread.take(id);
}

void ConversationListVM::openConversation(const QString &id)
{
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

void ConversationListVM::onMessageReceived(const MessageDto &message)
{
    journal({.kind = Change::Message,
        .conversationId = message.conversationId,
        .message = message,
        .countsUnread = message.senderId != m_session.userId && message.type != MessageType::system &&
            m_openId != message.conversationId});
    const int i = indexOf(message.conversationId);
    if (i < 0) {
        // A conversation we do not know yet: the server's list brings it
        // together with this message.
        loadConversations(true);
        return;
    }
    const ConversationPtr record = m_state.conversations[i];
    // A reload whose answer already held this message counted it: a message
    // is counted once, whichever of the two arrives first.
    const bool counted = record->lastMessage && record->lastMessage->id == message.id;
    record->lastMessage = message;
    if (!counted && message.senderId != m_session.userId && message.type != MessageType::system &&
        m_openId != record->id) {
        ++record->unreadCount;
        ++m_totalUnread;
    }

    clearError();
    m_state.conversations.move(i, 0);
    ListChanges changes;
    // Order is the only thing that changes, and the name decides the match,
    // so `filtered` moves the same record to its front, if it holds it.
    const int f = m_query.isEmpty() ? i : int(m_state.filtered.indexOf(record));
    if (f >= 0) {
        m_state.filtered.move(f, 0);
        changes.append({ListChange::Move, f, 1, 0});
    }
    publish(changes);
    Q_EMIT conversationChanged(record->id);
}

void ConversationListVM::onMessageDeleted(const MessageDeletedNotice &notice)
{
    journal({.kind = Change::MessageDeleted,
        .conversationId = notice.conversationId,
        .messageId = notice.messageId});
    const ConversationPtr record = find(notice.conversationId);
    if (!record || !record->lastMessage || record->lastMessage->id != notice.messageId)
        return;
    record->lastMessage = record->lastMessage->asDeleted();
    publishUpdated(record);
}

void ConversationListVM::onLockChanged(const LockNotice &notice)
{
    journal({.kind = Change::Lock, .conversationId = notice.conversationId, .locked = notice.isLocked});
    const ConversationPtr record = find(notice.conversationId);
    if (!record)
        return;
    record->isLocked = notice.isLocked;
    publishUpdated(record);
}

void ConversationListVM::addOrUpdateConversation(ConversationPtr conversation)
{
    if (!conversation)
        return;
    const QString id = conversation->id;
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
        m_totalUnread += conversation->unreadCount;
        ListChanges changes;
        if (matchesQuery(*conversation)) {
            m_state.filtered.prepend(conversation);
            changes.append({ListChange::Insert, 0, 1});
        }
        publish(changes);
        return;
    }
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
    const bool nowMatches = matchesQuery(*conversation);
    if (f >= 0 && nowMatches) {
        m_state.filtered[f] = conversation;
        publish({ListChange {ListChange::Update, f, 1}});
    } else if (f >= 0) {
        m_state.filtered.removeAt(f);
        publish({ListChange {ListChange::Remove, f, 1}});
    } else if (nowMatches) {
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
        m_totalUnread -= c->unreadCount;
        m_loweredNames.remove(c.get());
        return true;
    });
    m_byId.remove(id);
    ListChanges changes;
    auto &filtered = m_state.filtered;
    for (qsizetype i = filtered.size() - 1; i >= 0; --i) {
        if (filtered[i]->id == id) {
            filtered.removeAt(i);
            changes.append({ListChange::Remove, int(i), 1});
        }
    }
    publish(changes);
}

QCoro::Task<> ConversationListVM::deleteConversation(QString id)
{
    const AliveGuard alive(this);
    co_await m_api.hideConversation(id);
    if (alive)
        removeConversation(id);
}

QCoro::Task<ConversationPtr> ConversationListVM::joinSourceConversation(
    QString sourceType, QString sourceCode)
{
    const AliveGuard alive(this);
    const QString id = co_await m_api.joinSourceConversation(sourceType, sourceCode);
    if (!alive)
        co_return ConversationPtr();
    if (indexOf(id) < 0) {
        co_await loadConversations(true);
        if (!alive)
            co_return ConversationPtr();
    }
    ConversationPtr found = find(id);
    if (!found)
        throw AppError(kJoinedNotLoaded);
    co_return found;
}

QCoro::Task<ConversationPtr> ConversationListVM::createGroup(QString groupName, QStringList memberIds)
{
    const AliveGuard alive(this);
    const std::optional<ConversationDto> created = co_await m_hub.createGroup(groupName, memberIds);
    if (!alive || !created || created->id.isEmpty())
        co_return ConversationPtr();
    auto record = std::make_shared<ConversationDto>(*created);
    addOrUpdateConversation(record);
    co_return record;
}
