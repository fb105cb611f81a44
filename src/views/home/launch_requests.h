#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickWindow>

#include "first_frame.h"

class AppToast;
class ConversationListVM;
class DesktopLaunch;

Q_MOC_INCLUDE("desktop_launch.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")

// The conversation a launch asks for (the one that started the process,
// once the home page has shown its first frame, and each one a second
// instance or a clicked notification hands over later): the window comes to
// the front, the list is waited for or loaded again when it lacks the
// conversation, and conversationRequested names it, marked read; a
// conversation the list does not hold after all is a toast.
//
//     LaunchRequests {
//         launch: App.launch; conversations: App.conversations; toast: AppToast
//         window: page.Window.window
//         onConversationRequested: id => home.openConversation(id)
//     }
class LaunchRequests
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(DesktopLaunch *launch MEMBER m_launch NOTIFY collaboratorsChanged)
    Q_PROPERTY(ConversationListVM *conversations MEMBER m_conversations NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit LaunchRequests(QObject *parent = nullptr);

    static inline const QString kNotFound = QStringLiteral("Không tìm thấy cuộc trò chuyện");

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    // Serves the launch's pending request, at most once.
    Q_INVOKABLE void serve();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void collaboratorsChanged();
    void windowChanged();
    void conversationRequested(const QString &conversationId);

private:
    void scheduleFirstFrame();
    QCoro::Task<> run();

    QPointer<DesktopLaunch> m_launch;
    QPointer<ConversationListVM> m_conversations;
    QPointer<AppToast> m_toast;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_requests;
    bool m_complete = false;
    FirstFrame m_firstFrame;
};
