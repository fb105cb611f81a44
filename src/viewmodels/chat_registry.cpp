#include "chat_registry.h"

#include "chat_vm.h"
#include "session.h"

ChatRegistry::ChatRegistry(
    ApiService &api, SignalRService &hub, ConversationListVM &list, AppSession &session, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_hub(hub)
    , m_list(list)
    , m_session(session)
{ }

ChatRegistry::~ChatRegistry() = default;

std::shared_ptr<ChatVM> ChatRegistry::find(const QString &conversationId) const
{
    return m_chats.value(conversationId).lock();
}

std::shared_ptr<ChatVM> ChatRegistry::acquire(const QString &conversationId)
{
    if (auto existing = find(conversationId))
        return existing;
    // Entries of chats that have gone are dropped here rather than by the
    // handles, which may outlive nothing they could reach.
    m_chats.removeIf([](const auto &entry) { return entry.value().expired(); });

    // Parented to the registry, so a chat whose deferred deletion never ran
    // still goes with it.
    auto *vm = new ChatVM(conversationId, m_api, m_hub, m_list, m_session, this);
    if (configure)
        configure(*vm);
    if (std::optional<ChatTimeline::Page> page = takeKept(conversationId))
        vm->timeline()->showEarlierPage(std::move(*page));
    std::shared_ptr<ChatVM> chat(vm, [guard = QPointer<ChatVM>(vm), registry = QPointer(this)](ChatVM *) {
        if (!guard)
            return;
        if (registry) {
            if (std::optional<ChatTimeline::Page> page = guard->timeline()->lastPage())
                registry->keep(guard->conversationId(), std::move(*page));
        }
        guard->dispose();
        // A screen may let go while the chat is emitting to it.
        guard->deleteLater();
    });
    m_chats.insert(conversationId, chat);
    return chat;
}

void ChatRegistry::keep(const QString &conversationId, ChatTimeline::Page page)
{
    m_kept.removeIf([&](const Kept &kept) { return kept.conversationId == conversationId; });
    if (m_session.userId.isEmpty())
        return;
    m_kept.append({m_session.userId, conversationId, std::move(page)});
    while (m_kept.size() > kKeptPages)
        m_kept.removeFirst();
}

std::optional<ChatTimeline::Page> ChatRegistry::takeKept(const QString &conversationId)
{
    for (qsizetype i = 0; i < m_kept.size(); ++i) {
        if (m_kept[i].conversationId != conversationId)
            continue;
        Kept kept = m_kept.takeAt(i);
        if (kept.userId != m_session.userId)
            return std::nullopt;
        return std::move(kept.page);
    }
    return std::nullopt;
}

ChatHandle::ChatHandle(QObject *parent)
    : QObject(parent)
{ }

ChatHandle::~ChatHandle() = default;

void ChatHandle::setRegistry(ChatRegistry *registry)
{
    if (m_registry == registry)
        return;
    m_registry = registry;
    Q_EMIT registryChanged();
    rebind();
}

void ChatHandle::setConversationId(const QString &id)
{
    if (m_conversationId == id)
        return;
    m_conversationId = id;
    Q_EMIT conversationIdChanged();
    rebind();
}

void ChatHandle::rebind()
{
    // The new chat is taken before the old one is let go, so the same id
    // keeps its instance.
    std::shared_ptr<ChatVM> next;
    if (m_registry && !m_conversationId.isEmpty())
        next = m_registry->acquire(m_conversationId);
    if (next == m_chat)
        return;
    m_chat = std::move(next);
    Q_EMIT chatChanged();
}
