#pragma once

#include "conversation_card_model.h"

#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

class ApiService;
class AppToast;
class ConversationListModel;
class ConversationListVM;
class CurrentUserVM;
class DialogService;
class DraftStore;
class MainApp;
class OnlineUsersVM;

Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("services/api_service.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_model.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/draft_store.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("widgets/app/app_toast.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

// The behaviour of the conversation list pane: what its body shows, the
// cards' model, and the pane's commands (open, hide, create a group, join a
// source group). The page declares it with the objects it works with and
// the home layout's way to show a conversation:
//
//     ConversationListPageController {
//         conversations: App.conversations; model: App.conversationModel
//         onlineUsers: App.onlineUsers; currentUser: App.currentUser
//         drafts: App.drafts
//         mainApp: App.mainApp; dialogs: App.dialogs; api: App.api; toast: AppToast
//         openCallback: id => homeController.openConversation(id)
//     }
//
// Every flow that waits (a dialog, the server) checks afterwards that the
// pane still exists before it shows anything or opens a conversation.
class ConversationListPageController
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(ConversationListVM *conversations READ conversations WRITE setConversations NOTIFY
            collaboratorsChanged)
    Q_PROPERTY(ConversationListModel *model READ model WRITE setModel NOTIFY collaboratorsChanged)
    Q_PROPERTY(OnlineUsersVM *onlineUsers READ onlineUsers WRITE setOnlineUsers NOTIFY collaboratorsChanged)
    Q_PROPERTY(CurrentUserVM *currentUser READ currentUser WRITE setCurrentUser NOTIFY collaboratorsChanged)
    // Where the cards read the drafts they show.
    Q_PROPERTY(DraftStore *drafts READ drafts WRITE setDrafts NOTIFY collaboratorsChanged)
    Q_PROPERTY(MainApp *mainApp MEMBER m_mainApp NOTIFY collaboratorsChanged)
    Q_PROPERTY(DialogService *dialogs MEMBER m_dialogs NOTIFY collaboratorsChanged)
    Q_PROPERTY(ApiService *api MEMBER m_api NOTIFY collaboratorsChanged)
    Q_PROPERTY(AppToast *toast MEMBER m_toast NOTIFY collaboratorsChanged)
    // Called with a conversation id to show it in the chat pane.
    Q_PROPERTY(QJSValue openCallback READ openCallback WRITE setOpenCallback NOTIFY openCallbackChanged)
    Q_PROPERTY(QAbstractItemModel *cards READ cards CONSTANT)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY bodyChanged)
    // Bumped on every presence change, so a card's dot binding re-runs.
    Q_PROPERTY(int presenceRevision READ presenceRevision NOTIFY presenceChanged)

public:
    // What the area under the search field shows; the first that holds.
    enum class Body { Loading, Error, Empty, List };
    Q_ENUM(Body)

    explicit ConversationListPageController(QObject *parent = nullptr);
    ~ConversationListPageController() override;

    ConversationListVM *conversations() const;
    void setConversations(ConversationListVM *conversations);
    ConversationListModel *model() const;
    void setModel(ConversationListModel *model);
    OnlineUsersVM *onlineUsers() const;
    void setOnlineUsers(OnlineUsersVM *users);
    CurrentUserVM *currentUser() const;
    void setCurrentUser(CurrentUserVM *user);
    DraftStore *drafts() const;
    void setDrafts(DraftStore *drafts);
    QJSValue openCallback() const { return m_openCallback; }
    void setOpenCallback(const QJSValue &callback);
    QAbstractItemModel *cards() { return &m_cards; }
    Body body() const;
    QString errorText() const;
    int presenceRevision() const;

    Q_INVOKABLE bool isOnline(const QString &userId) const;
    // The context menu of the conversation's card.
    Q_INVOKABLE QVariantList cardMenuItems(const QString &conversationId) const;
    // An entry of a card's context menu was chosen.
    Q_INVOKABLE void cardMenuChosen(const QString &conversationId, const QString &itemId);

    // The search field's whole text, on every change.
    Q_INVOKABLE void search(const QString &text);
    // The error view's "Thử lại".
    Q_INVOKABLE void retry();
    // Marks the conversation read and shows it.
    Q_INVOKABLE void openChat(const QString &conversationId);
    // Asks, then hides the conversation on the user's side.
    Q_INVOKABLE void deleteConversation(const QString &conversationId);
    Q_INVOKABLE void createGroup();
    Q_INVOKABLE void joinSourceGroup();

    void classBegin() override { }
    void componentComplete() override;

    static inline const QString kMenuHide = QStringLiteral("hide");
    static inline const QString kMenuMute = QStringLiteral("mute");
    static inline const QString kMenuUnmute = QStringLiteral("unmute");
    // The toast text for a failed action: the server's message, else "Lỗi: "
    // and the error's text.
    static QString failureText(const std::exception &error);

Q_SIGNALS:
    void collaboratorsChanged();
    void openCallbackChanged();
    void bodyChanged();
    void presenceChanged();
    // A conversation was opened from the pane.
    void conversationOpened(const QString &conversationId);

private:
    void connectSources();
    QCoro::Task<> runDelete(QString conversationId);
    QCoro::Task<> runCreateGroup();
    QCoro::Task<> runJoin();
    void showError(const QString &text);

    QPointer<ConversationListVM> m_conversations;
    QPointer<ConversationListModel> m_model;
    QPointer<OnlineUsersVM> m_onlineUsers;
    QPointer<CurrentUserVM> m_currentUser;
    QPointer<DraftStore> m_drafts;
    QPointer<MainApp> m_mainApp;
    QPointer<DialogService> m_dialogs;
    QPointer<ApiService> m_api;
    QPointer<AppToast> m_toast;
    QJSValue m_openCallback;
    ConversationCardModel m_cards;
    QList<QMetaObject::Connection> m_connections;
    bool m_complete = false;
};
