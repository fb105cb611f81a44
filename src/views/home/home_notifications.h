#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

class ConversationListVM;
class CurrentUserVM;
class DesktopLaunch;
struct ConversationDto;
struct MessageDto;

Q_MOC_INCLUDE("desktop_launch.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")

// A desktop notification, and the taskbar's flash, for each message that
// arrives while the window is in the background; clicking one asks the
// launch to open its conversation. The user's own messages (from any
// device), system messages and muted conversations never notify. The home
// page declares it:
//
//     HomeNotifications {
//         conversations: App.conversations; currentUser: App.currentUser
//         launch: App.launch; window: page.Window.window
//     }
class HomeNotifications : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            collaboratorsChanged)
    Q_PROPERTY(CurrentUserVM *currentUser MEMBER m_currentUser NOTIFY collaboratorsChanged)
    Q_PROPERTY(DesktopLaunch *launch MEMBER m_launch NOTIFY collaboratorsChanged)
    Q_PROPERTY(QQuickWindow *window MEMBER m_window NOTIFY collaboratorsChanged)

public:
    explicit HomeNotifications(QObject *parent = nullptr);

    ConversationListVM *conversations() const;
    void setConversations(ConversationListVM *conversations);

    // One message from the hub.
    void notifyNewMessage(const MessageDto &message);

    // The notification texts. `conversation` is the message's conversation
    // when the list holds it.
    static QString notificationTitle(const MessageDto &message, const ConversationDto *conversation);
    static QString notificationBody(const MessageDto &message);

    static inline const QString kImageBody = QStringLiteral("Đã gửi một ảnh");
    static inline const QString kFilePrefix = QStringLiteral("Đã gửi tệp ");

Q_SIGNALS:
    void collaboratorsChanged();

private:
    QPointer<ConversationListVM> m_conversations;
    QPointer<CurrentUserVM> m_currentUser;
    QPointer<DesktopLaunch> m_launch;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_messages;
};
