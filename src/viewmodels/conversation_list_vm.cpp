#include "conversation_list_vm.h"

#include "services/api_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "utils/alive_guard.h"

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

int ConversationListVM::indexOf(const QString &id) const
{
    const ConversationPtr record = m_byId.value(id);
    return record ? int(m_state.conversations.indexOf(record)) : -1;
}

void ConversationListVM::reindex()
{
    m_byId.clear();
    m_byId.reserve(m_state.conversations.size());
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

void ConversationListVM::refilterAll()
{
    if (m_query.isEmpty()) {
        m_state.filtered = m_state.conversations;
    } else {
        QList<ConversationPtr> filtered;
        for (const auto &c : std::as_const(m_state.conversations)) {
            if (matches(*c, m_query))
                filtered.append(c);
        }
        m_state.filtered = std::move(filtered);
    }
    publish({ListChange {ListChange::Replace}});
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
        // Unread counts, last messages and lock flags are the server's now,
        // except where a message reached us after the server made its answer.
        keepNewerMessages(list);
        m_state.conversations = std::move(list);
        reindex();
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
    if (!alive || silent)
        co_return;
    m_state.isLoading = false;
    m_state.error = failure;
    publish({});
}

void ConversationListVM::search(const QString &text)
{
    m_state.searchText = text;
    m_query = normalizeQuery(text);
    clearError();
    refilterAll();
}

void ConversationListVM::markRead(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    const ConversationPtr &record = m_state.conversations[i];
    m_totalUnread -= record->unreadCount;
    record->unreadCount = 0;
    publishUpdated(record);
}

void ConversationListVM::openConversation(const QString &id)
{
    m_openId = id;
    markRead(id);
}

void ConversationListVM::closeConversation(const QString &id)
{
    // Another chat may have been opened meanwhile; its id stays.
    if (m_openId == id)
        m_openId.reset();
}

void ConversationListVM::keepNewerMessages(QList<ConversationPtr> &answer) const
{
    const auto instant = [](const MessageDto &m) {
        return std::pair {m.sentAt.toMSecsSinceEpoch(), m.sentAtExtraMicros};
    };
    for (ConversationPtr &record : answer) {
        const ConversationPtr local = m_byId.value(record->id);
        if (!local || !local->lastMessage)
            continue;
        if (record->lastMessage && instant(*record->lastMessage) >= instant(*local->lastMessage))
            continue;
        // The answer was made before our last message of this conversation:
        // that message and its count stay.
        record->lastMessage = local->lastMessage;
        record->unreadCount = local->unreadCount;
    }
}

void ConversationListVM::onMessageReceived(const MessageDto &message)
{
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
    const ConversationPtr record = find(notice.conversationId);
    if (!record || !record->lastMessage || record->lastMessage->id != notice.messageId)
        return;
    record->lastMessage = record->lastMessage->asDeleted();
    publishUpdated(record);
}

void ConversationListVM::onLockChanged(const LockNotice &notice)
{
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
        if (matches(*conversation, m_query)) {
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

    const int f = m_query.isEmpty() ? i : int(m_state.filtered.indexOf(old));
    const bool nowMatches = matches(*conversation, m_query);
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
    clearError();
    m_state.conversations.removeIf([this, &id](const ConversationPtr &c) {
        if (c->id != id)
            return false;
        m_totalUnread -= c->unreadCount;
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
