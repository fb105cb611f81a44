#include "home_notifications.h"

#include "desktop_launch.h"
#include "desktop_window.h"
#include "models/conversation_dto.h"
#include "models/message_dto.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"

using namespace Qt::Literals::StringLiterals;

HomeNotifications::HomeNotifications(QObject *parent)
    : QObject(parent)
{ }

ConversationListVM *HomeNotifications::conversations() const
{
    return m_conversations;
}

void HomeNotifications::setConversations(ConversationListVM *conversations)
{
    if (m_conversations == conversations)
        return;
    disconnect(m_messages);
    m_conversations = conversations;
    if (conversations) {
        m_messages = connect(
            conversations, &ConversationListVM::messageArrived, this, &HomeNotifications::notifyNewMessage);
    }
    Q_EMIT collaboratorsChanged();
}

void HomeNotifications::notifyNewMessage(const MessageDto &message)
{
    if (!m_conversations || !m_currentUser)
        return;
    // The user's own messages, from any device, never notify.
    if (message.senderId == m_currentUser->userId())
        return;
    if (message.type == MessageType::system)
        return;
    // A muted conversation stays quiet: no notification, no flash.
    if (m_conversations->isMuted(message.conversationId))
        return;
    DesktopWindow *window = DesktopWindow::of(m_window);
    if (!window || window->isFocused())
        return;
    window->flashTaskbar();
    const ConversationPtr conversation = m_conversations->find(message.conversationId);
    window->showNotification(notificationTitle(message, conversation.get()), notificationBody(message),
        [launch = m_launch, id = message.conversationId] {
            if (launch)
                launch->requestOpenConversation(id);
        });
}

QString HomeNotifications::notificationTitle(const MessageDto &message, const ConversationDto *conversation)
{
    if (conversation && conversation->type == ConversationType::group)
        return conversation->name + u" · "_s + message.senderName;
    return message.senderName;
}

QString HomeNotifications::notificationBody(const MessageDto &message)
{
    if (message.attachments.isEmpty())
        return message.content;
    if (message.imageUrl)
        return kImageBody;
    return kFilePrefix + message.attachments.constFirst().fileName;
}
