#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <functional>

class AppToast;
class ChatVM;
class OnlineUsersVM;

Q_MOC_INCLUDE("viewmodels/chat_vm.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")

// What a chat pane decides about one open conversation, in either layout: the
// header's subtitle and presence, the highlight of a message a jump brought
// into view (shown by the message list's model), and when the list scrolls
// (to the current search match, to a jump target, to the newest message after
// the user's own). The desktop pane (DesktopChatPane) and the compact chat
// screen (ChatPage) each declare one and bind it:
//
//     ChatPaneController {
//         chat: handle.chat; onlineUsers: App.onlineUsers; toast: AppToast
//     }
//
// Scrolling is asked for with signals carrying list rows (row 0 is the newest
// message); the pane's list performs them while it is shown.
class ChatPaneController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ChatVM *chat READ chat WRITE setChat NOTIFY chatChanged)
    Q_PROPERTY(OnlineUsersVM *onlineUsers READ onlineUsers WRITE setOnlineUsers NOTIFY headerChanged)
    Q_PROPERTY(AppToast *toast READ toast WRITE setToast NOTIFY toastChanged)
    // The conversation is shown: it exists and its messages did not fail to
    // load (a reload after the hub reconnects that succeeds shows it again).
    // Otherwise the pane shows the load's error text in place of the list,
    // and the header neither the name nor the subtitle.
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY headerChanged)
    // The header's name and picture; empty while the conversation is not loaded.
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY headerChanged)
    // Empty while the conversation is not loaded.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
    // A direct conversation shows the other member's presence before its subtitle.
    Q_PROPERTY(bool showsPresence READ showsPresence NOTIFY headerChanged)
    Q_PROPERTY(bool otherOnline READ otherOnline NOTIFY headerChanged)
    Q_PROPERTY(QString highlightedMessageId READ highlightedMessageId NOTIFY highlightChanged)

public:
    explicit ChatPaneController(QObject *parent = nullptr);
    ~ChatPaneController() override;

    static constexpr double kFollowAlignment = 0.4;
    static constexpr int kFollowDurationMs = 180;
    static constexpr int kLatestDurationMs = 120;
    int highlightMs = 1500;
    // Hands an address to the system; false when nothing was opened.
    std::function<bool(const QUrl &)> urlOpener;

    ChatVM *chat() const;
    void setChat(ChatVM *chat);
    OnlineUsersVM *onlineUsers() const;
    void setOnlineUsers(OnlineUsersVM *users);
    AppToast *toast() const;
    void setToast(AppToast *toast);

    bool isLoaded() const;
    QString title() const;
    QString avatarUrl() const;
    QString subtitle() const;
    bool showsPresence() const;
    bool otherOnline() const;
    QString highlightedMessageId() const { return m_highlighted; }

    Q_INVOKABLE void openSearch();
    // The pane has emptied its search field.
    Q_INVOKABLE void closeSearch();
    // A key pressed in the search field; true when it was used.
    Q_INVOKABLE bool searchKey(int key, int modifiers);
    // A key pressed anywhere in the pane: Ctrl+F or Meta+F opens the search,
    // Escape closes it. True when it was used.
    Q_INVOKABLE bool paneKey(int key, int modifiers);
    Q_INVOKABLE void reply(const QString &messageId);
    // Finds the message (loading older pages if needed), scrolls to it and
    // highlights it for a moment.
    Q_INVOKABLE void jumpToMessage(const QString &messageId);
    // The visible rows changed; `oldestVisibleRow` is the largest visible row,
    // -1 when none is visible. Loads older history when one of the three
    // oldest loaded messages is in view.
    Q_INVOKABLE void rowsShown(int oldestVisibleRow);
    Q_INVOKABLE void openAttachment(const QString &url);

Q_SIGNALS:
    void chatChanged();
    void toastChanged();
    void headerChanged();
    void highlightChanged();
    // Scroll so that `row` sits at `alignment` of the viewport, measured up
    // from its bottom, in an animation of `durationMs`.
    void scrollToRowRequested(int row, double alignment, int durationMs);
    void scrollToLatestRequested(int durationMs);
    // The search field takes the focus: the search has just started, or
    // was asked for again while open.
    void focusSearchRequested();
    void focusComposerRequested();
    // The pane empties its search field (before the search stops).
    void clearSearchRequested();

private:
    void disconnectChat();
    void followSearch();
    void followNewest();
    void onJumpResolved(const QString &messageId, int row);
    QString otherMemberId() const;
    void showError(const QString &text);
    void setHighlighted(const QString &messageId);

    QPointer<ChatVM> m_chat;
    QPointer<OnlineUsersVM> m_online;
    QPointer<AppToast> m_toast;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_onlineConnection;
    QString m_highlighted;
    QTimer m_highlightTimer;
    QSet<QString> m_pendingJumps;
    int m_lastSearchIndex = -1;
    bool m_searching = false; // the chat's search was open when last looked at
    QString m_newestId;
    int m_lastShownRow = -1;
    int m_lastShownCount = -1;
    bool m_loaded = false;
};
