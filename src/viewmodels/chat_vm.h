#pragma once

#include "chat_actions.h"
#include "chat_composer.h"
#include "chat_group.h"
#include "chat_search.h"
#include "chat_state.h"
#include "chat_timeline.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>
#include <optional>

class ApiService;
class AppSession;
class ConversationListVM;
class SignalRService;

// One open conversation, as a screen receives it (ChatRegistry hands out one
// per conversation id while a screen holds it). It shows the conversation's
// shared record (name, avatar, lock, members), following the conversation
// list's change signal for it, and holds the parts that do the work, each
// with its own signals:
//   timeline  loaded messages, pinned messages, typing line, paging, hub
//             events and the reload after reconnection; the list models;
//   composer  text, reply target, typing notices, sending, files;
//   search    the search bar over the loaded messages;
//   actions   edit, delete, pin, forward, react, jump;
//   group     rename, members, administrators, leave.
// All parts share one state record, which this object owns.
class ChatVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by ChatHandle")
    Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY conversationChanged)
    Q_PROPERTY(QString conversationName READ conversationName NOTIFY conversationChanged)
    Q_PROPERTY(QString conversationAvatarUrl READ conversationAvatarUrl NOTIFY conversationChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY conversationChanged)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY conversationChanged)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY conversationChanged)
    Q_PROPERTY(ChatTimeline *timeline READ timeline CONSTANT)
    Q_PROPERTY(ChatComposer *composer READ composer CONSTANT)
    Q_PROPERTY(ChatSearch *search READ search CONSTANT)
    Q_PROPERTY(ChatActions *actions READ actions CONSTANT)
    Q_PROPERTY(ChatGroup *group READ group CONSTANT)

public:
    ChatVM(QString conversationId, ApiService &api, SignalRService &hub, ConversationListVM &list,
        AppSession &session, QObject *parent = nullptr);
    ~ChatVM() override;

    // Stops listening, stops the timers, tells the server this user stopped
    // typing if it was told otherwise, and closes the conversation in the
    // list. Requests still in flight change nothing afterwards. Idempotent;
    // the destructor calls it too.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const ChatState &state() const { return m_state; }
    const QString &conversationId() const { return m_id; }
    const QString &userId() const;
    ConversationListVM &list() const { return m_list; }
    // A loaded message, else a pinned one, by id.
    std::optional<MessageDto> messageById(const QString &id) const;

    bool hasConversation() const { return m_state.conversation != nullptr; }
    QString conversationName() const;
    QString conversationAvatarUrl() const;
    bool isGroup() const;
    bool isLocked() const { return m_state.isLocked(); }
    int memberCount() const;

    ChatTimeline *timeline() const { return m_timeline.get(); }
    ChatComposer *composer() const { return m_composer.get(); }
    ChatSearch *search() const { return m_search.get(); }
    ChatActions *actions() const { return m_actions.get(); }
    ChatGroup *group() const { return m_group.get(); }

Q_SIGNALS:
    // The conversation's record changed or was replaced.
    void conversationChanged();

private:
    // What this object shows of the record, to tell whether a change of the
    // record (most are new last messages) is a change here.
    struct Shown
    {
        const ConversationDto *record = nullptr;
        QString name;
        QString avatarUrl;
        bool isGroup = false;
        bool isLocked = false;
        int memberCount = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void followRecord(const QString &id);

    const QString m_id;
    SignalRService &m_hub;
    ConversationListVM &m_list;
    AppSession &m_session;
    ChatState m_state;
    Shown m_shown;
    bool m_disposed = false;
    QList<QMetaObject::Connection> m_subscriptions;
    // Declared after the state they work on, so they go first.
    std::unique_ptr<ChatTimeline> m_timeline;
    std::unique_ptr<ChatComposer> m_composer;
    std::unique_ptr<ChatSearch> m_search;
    std::unique_ptr<ChatActions> m_actions;
    std::unique_ptr<ChatGroup> m_group;
};
