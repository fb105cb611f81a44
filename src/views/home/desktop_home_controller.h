#pragma once

#include "first_frame.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickWindow>

class AppToast;
class ConversationListVM;
class CurrentUserVM;
class DesktopWindow;
class DialogService;
class SelectedConversationVM;

Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/selected_conversation_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

// The home layout's behaviour: which side page and which conversation are
// shown, the info column, the unread total on the window and the avatar
// change the rail starts. The conversation a launch asks for and the
// desktop notifications are objects of their own (LaunchRequests,
// HomeNotifications), declared beside it.
//
// The page declares it with the objects it works with and its own window:
//
//     DesktopHomeController {
//         conversations: App.conversations; selection: App.selectedConversation
//         currentUser: App.currentUser; dialogs: App.dialogs; toast: AppToast
//         window: page.Window.window
//     }
//
// The window's DesktopWindow (which main() attaches to it) does everything
// that touches the native window.
class DesktopHomeController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            collaboratorsChanged)
    Q_PROPERTY(
        SelectedConversationVM *selection READ selection WRITE setSelection NOTIFY collaboratorsChanged)
    Q_PROPERTY(CurrentUserVM *currentUser READ currentUser WRITE setCurrentUser NOTIFY collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs MEMBER m_dialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // 0 conversations, 1 contacts, 2 account.
    Q_PROPERTY(int selectedDestination READ selectedDestination WRITE setSelectedDestination NOTIFY
            selectedDestinationChanged)
    Q_PROPERTY(bool infoOpen READ infoOpen WRITE setInfoOpen NOTIFY infoOpenChanged)
    // The selected conversation when the list holds it, else empty.
    Q_PROPERTY(QString openConversationId READ openConversationId NOTIFY openConversationChanged)
    Q_PROPERTY(QString openConversationName READ openConversationName NOTIFY openConversationNameChanged)
    Q_PROPERTY(bool hasOpenConversation READ hasOpenConversation NOTIFY openConversationChanged)
    Q_PROPERTY(bool infoPanelShown READ infoPanelShown NOTIFY infoPanelShownChanged)
    Q_PROPERTY(QString unreadBadge READ unreadBadge NOTIFY unreadChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY collaboratorsChanged)

public:
    explicit DesktopHomeController(QObject *parent = nullptr);
    ~DesktopHomeController() override;

    ConversationListVM *conversations() const;
    void setConversations(ConversationListVM *conversations);
    SelectedConversationVM *selection() const;
    void setSelection(SelectedConversationVM *selection);
    CurrentUserVM *currentUser() const;
    void setCurrentUser(CurrentUserVM *user);
    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    int selectedDestination() const { return m_destination; }
    void setSelectedDestination(int destination);
    bool infoOpen() const { return m_infoOpen; }
    void setInfoOpen(bool open);
    QString openConversationId() const { return m_openId; }
    QString openConversationName() const { return m_openName; }
    bool hasOpenConversation() const { return !m_openId.isEmpty(); }
    bool infoPanelShown() const { return m_infoOpen && hasOpenConversation(); }
    QString unreadBadge() const;
    QString displayName() const;

    // Makes the conversation the open one and shows the conversation list.
    Q_INVOKABLE void openConversation(const QString &conversationId);
    Q_INVOKABLE void toggleInfo() { setInfoOpen(!m_infoOpen); }
    // No conversation open and the info column closed (after leaving a group).
    Q_INVOKABLE void closeConversation();
    // The avatar change the rail's avatar starts: the "Ảnh đại diện" choice,
    // then a new picture or the removal (nothing while an upload runs).
    Q_INVOKABLE void changeAvatar();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void collaboratorsChanged();
    void windowChanged();
    void selectedDestinationChanged();
    void infoOpenChanged();
    // Only when the open conversation becomes another one (or none).
    void openConversationChanged();
    void openConversationNameChanged();
    void infoPanelShownChanged();
    void unreadChanged();

private:
    void scheduleFirstFrameWork();
    void followOpenConversation();
    void onUnreadChanged();
    int totalUnread() const;
    DesktopWindow *desktopWindow() const;

    QPointer<ConversationListVM> m_conversations;
    QPointer<SelectedConversationVM> m_selection;
    QPointer<CurrentUserVM> m_currentUser;
    QPointer<DialogService> m_dialogs;
    QPointer<AppToast> m_toast;
    QPointer<QQuickWindow> m_window;
    // Kept once found: a page on its way out has left its window already
    // when it is destroyed, and still owes the window its last count.
    mutable QPointer<DesktopWindow> m_desktopWindow;
    int m_destination = 0;
    bool m_infoOpen = false;
    QString m_openId;
    QString m_openName;
    bool m_started = false;
    QList<QMetaObject::Connection> m_follow;
    FirstFrame m_firstFrame;
};
