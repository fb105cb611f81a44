#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <functional>
#include <memory>

#include "chat_timeline.h"

class ApiService;
class AppSession;
class ChatVM;
class ConversationListVM;
class SignalRService;

Q_MOC_INCLUDE("chat_vm.h")

// One ChatVM per conversation id while someone holds it. A holder gets a
// shared handle; when the last handle goes the chat is disposed at once
// (nothing it started changes anything afterwards) and deleted by the event
// loop. Asking again then creates a fresh chat that loads from scratch.
//
// The newest page of the last few chats that closed is kept as plain
// messages: a chat opened again shows it at once while its own first page
// loads. A kept page is not a chat: it hears nothing, marks nothing read and
// never counts as open.
class ChatRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")

public:
    ChatRegistry(ApiService &api, SignalRService &hub, ConversationListVM &list, AppSession &session,
        QObject *parent = nullptr);
    ~ChatRegistry() override;

    std::shared_ptr<ChatVM> acquire(const QString &conversationId);
    // The live chat of this id, or null; does not create one.
    std::shared_ptr<ChatVM> find(const QString &conversationId) const;

    // Runs on each new chat before it starts (tests shorten its delays).
    std::function<void(ChatVM &)> configure;

    // At most this many closed chats keep their newest page (at most
    // ChatTimeline::kPageSize messages and the pinned ones each).
    static constexpr int kKeptPages = 8;
    int keptPageCount() const { return int(m_kept.size()); }
    // Forgets every kept page (signing out).
    void forgetKeptPages() { m_kept.clear(); }

private:
    ApiService &m_api;
    SignalRService &m_hub;
    ConversationListVM &m_list;
    AppSession &m_session;
    QHash<QString, std::weak_ptr<ChatVM>> m_chats;
    // Most recently closed last; each page belongs to the user it was
    // loaded for, and only that user is shown it.
    struct Kept
    {
        QString userId;
        QString conversationId;
        ChatTimeline::Page page;
    };
    QList<Kept> m_kept;
    void keep(const QString &conversationId, ChatTimeline::Page page);
    std::optional<ChatTimeline::Page> takeKept(const QString &conversationId);
};

// What a QML screen holds to observe a chat: set `registry` and
// `conversationId`, read `chat`. Changing the id or destroying the handle
// lets go of the previous chat.
class ChatHandle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatRegistry *registry READ registry WRITE setRegistry NOTIFY registryChanged)
    Q_PROPERTY(
        QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationIdChanged)
    Q_PROPERTY(ChatVM *chat READ chat NOTIFY chatChanged)

public:
    explicit ChatHandle(QObject *parent = nullptr);
    ~ChatHandle() override;

    ChatRegistry *registry() const { return m_registry; }
    void setRegistry(ChatRegistry *registry);
    QString conversationId() const { return m_conversationId; }
    void setConversationId(const QString &id);
    ChatVM *chat() const { return m_chat.get(); }

Q_SIGNALS:
    void registryChanged();
    void conversationIdChanged();
    void chatChanged();

private:
    void rebind();

    QPointer<ChatRegistry> m_registry;
    QString m_conversationId;
    std::shared_ptr<ChatVM> m_chat;
};
