#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class ConversationListVM;
class SignalRConnectedVM;

Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/signalr_connected_vm.h")

// The ready-made texts of the home screen's header and list: the title with
// the unread total, the connection state, and the unread badge of a row.
// The screen hands it the state it follows:
// `HomePresenter { conversations: App.conversations; connection: App.connection }`.
class HomePresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            conversationsChanged)
    Q_PROPERTY(SignalRConnectedVM *connection READ connection WRITE setConnection NOTIFY connectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY conversationsChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectionChanged)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY connectionChanged)

public:
    explicit HomePresenter(QObject *parent = nullptr);

    ConversationListVM *conversations() const { return m_conversations; }
    void setConversations(ConversationListVM *conversations);
    SignalRConnectedVM *connection() const { return m_connection; }
    void setConnection(SignalRConnectedVM *connection);

    QString title() const;
    bool connected() const;
    QString connectionText() const;
    // Empty when the row has nothing unread.
    Q_INVOKABLE static QString unreadBadge(int count);

Q_SIGNALS:
    // Also when the followed state changes what the texts say.
    void conversationsChanged();
    void connectionChanged();

private:
    QPointer<ConversationListVM> m_conversations;
    QPointer<SignalRConnectedVM> m_connection;
    QMetaObject::Connection m_unreadLink;
    QMetaObject::Connection m_connectionLink;
};
