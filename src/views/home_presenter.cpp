/*
 * Turns the unread total and the connection state into the home screen's texts. Nothing is cached:
 * the getters read the followed view models, whose change signals are passed on as this class's
 * own so that QML reads again.
 */
#include "views/home_presenter.h"

#include "utils/text_formatters.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/signalr_connected_vm.h"

HomePresenter::HomePresenter(QObject *parent)
    : QObject(parent)
{ }

void HomePresenter::setConversations(ConversationListVM *conversations)
{
    if (m_conversations == conversations)
        return;
    // The old view model may live on and would still trigger updates. On the first call the link
    // is empty and disconnecting it does nothing.
    disconnect(m_unreadLink);
    m_conversations = conversations;
    if (conversations) {
        m_unreadLink = connect(conversations, &ConversationListVM::totalUnreadChanged, this,
            &HomePresenter::conversationsChanged);
    }
    Q_EMIT conversationsChanged();
}

void HomePresenter::setConnection(SignalRConnectedVM *connection)
{
    if (m_connection == connection)
        return;
    disconnect(m_connectionLink);
    m_connection = connection;
    if (connection) {
        m_connectionLink =
            connect(connection, &SignalRConnectedVM::changed, this, &HomePresenter::connectionChanged);
    }
    Q_EMIT connectionChanged();
}

QString HomePresenter::title() const
{
    // A destroyed view model reads as null through the QPointer, which gives the title for 0
    // unread.
    return text_formatters::messagesTitle(m_conversations ? m_conversations->totalUnread() : 0);
}

bool HomePresenter::connected() const
{
    return m_connection && m_connection->connected();
}

QString HomePresenter::connectionText() const
{
    return text_formatters::connectionStateText(connected());
}

QString HomePresenter::unreadBadge(int count)
{
    return text_formatters::unreadBadgeText(count);
}
