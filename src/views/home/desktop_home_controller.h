#pragma once

#include "app_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickWindow>

class DesktopWindow;
struct ConversationDto;
struct MessageDto;

// The home layout's behaviour: which side page and which conversation are
// shown, the info column, the unread total on the window, the conversation a
// launch or a clicked notification asks for, and a desktop notification for
// each message that arrives while the window is in the background.
//
// The page declares it with the application's objects and its own window:
// `DesktopHomeController { app: App; window: page.Window.window }`. The
// window's DesktopWindow (which main() attaches to it) does everything that
// touches the native window.
class DesktopHomeController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(AppContext *app READ app WRITE setApp NOTIFY appChanged)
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
    Q_PROPERTY(QString displayName READ displayName NOTIFY appChanged)

public:
    explicit DesktopHomeController(QObject *parent = nullptr);
    ~DesktopHomeController() override;

    AppContext *app() const { return m_app; }
    void setApp(AppContext *app);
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
    // Serves DesktopLaunch's pending request, at most once.
    Q_INVOKABLE void openRequestedConversation();
    Q_INVOKABLE void toggleInfo() { setInfoOpen(!m_infoOpen); }
    // No conversation open and the info column closed (after leaving a group).
    Q_INVOKABLE void closeConversation();
    // The avatar change the rail's avatar starts: the "Ảnh đại diện" choice,
    // then a new picture or the removal (nothing while an upload runs).
    Q_INVOKABLE void changeAvatar();

    // One message from the hub.
    void notifyNewMessage(const MessageDto &message);

    // The notification texts. `conversation` is the message's conversation
    // when the list holds it.
    static QString notificationTitle(const MessageDto &message, const ConversationDto *conversation);
    static QString notificationBody(const MessageDto &message);

    static inline const QString kNotFound = QStringLiteral("Không tìm thấy cuộc trò chuyện");
    static inline const QString kImageBody = QStringLiteral("Đã gửi một ảnh");
    static inline const QString kFilePrefix = QStringLiteral("Đã gửi tệp ");

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void appChanged();
    void windowChanged();
    void selectedDestinationChanged();
    void infoOpenChanged();
    // Only when the open conversation becomes another one (or none).
    void openConversationChanged();
    void openConversationNameChanged();
    void infoPanelShownChanged();
    void unreadChanged();

private:
    void start();
    void scheduleFirstFrameWork();
    void followOpenConversation();
    void onUnreadChanged();
    DesktopWindow *desktopWindow() const;
    QCoro::Task<> serveRequest();

    QPointer<AppContext> m_app;
    QPointer<QQuickWindow> m_window;
    // Kept once found: a page on its way out has left its window already
    // when it is destroyed, and still owes the window its last count.
    mutable QPointer<DesktopWindow> m_desktopWindow;
    int m_destination = 0;
    bool m_infoOpen = false;
    QString m_openId;
    QString m_openName;
    bool m_complete = false;
    bool m_started = false;
    bool m_firstFrameDone = false;
    // Made in start() in this order, dropped on disposal in the same order.
    QMetaObject::Connection m_messageSubscription;
    QMetaObject::Connection m_requestSubscription;
    QList<QMetaObject::Connection> m_follow;
    QMetaObject::Connection m_firstFrame;
};
