#include "chat_registry.h"

#include "chat_vm.h"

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
    std::shared_ptr<ChatVM> chat(vm, [guard = QPointer<ChatVM>(vm)](ChatVM *) {
        if (!guard)
            return;
        guard->dispose();
        // A screen may let go while the chat is emitting to it.
        guard->deleteLater();
    });
    m_chats.insert(conversationId, chat);
    return chat;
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
