#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <memory>

class ApiService;
class AppSession;
class AuthService;
class SignalRService;
class LoginVM;
class MainApp;
class ConversationListVM;
class ConversationListModel;
class SelectedConversationVM;
class ContactsVM;
class ContactsModel;
class OnlineUsersVM;
class CurrentUserVM;
class SignalRConnectedVM;
class ImageCache;
class ChatRegistry;
class DialogService;

// The process-lifetime objects, built once in main() and handed to whoever
// needs them. QML reaches them through the `App` singleton.
Q_MOC_INCLUDE("viewmodels/login_vm.h")
Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_model.h")
Q_MOC_INCLUDE("viewmodels/contacts_vm.h")
Q_MOC_INCLUDE("viewmodels/contacts_model.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/signalr_connected_vm.h")
Q_MOC_INCLUDE("viewmodels/chat_registry.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")

class AppContext : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(LoginVM *login READ login CONSTANT)
    Q_PROPERTY(MainApp *mainApp READ mainApp CONSTANT)
    Q_PROPERTY(ConversationListVM *conversations READ conversations CONSTANT)
    Q_PROPERTY(ConversationListModel *conversationModel READ conversationModel CONSTANT)
    Q_PROPERTY(SelectedConversationVM *selectedConversation READ selectedConversation CONSTANT)
    Q_PROPERTY(OnlineUsersVM *onlineUsers READ onlineUsers CONSTANT)
    Q_PROPERTY(CurrentUserVM *currentUser READ currentUser CONSTANT)
    Q_PROPERTY(SignalRConnectedVM *connection READ connection CONSTANT)
    // Chats by conversation id; screens hold them through a ChatHandle.
    Q_PROPERTY(ChatRegistry *chats READ chats CONSTANT)
    Q_PROPERTY(ContactsVM *contacts READ contacts NOTIFY contactsChanged)
    Q_PROPERTY(ContactsModel *contactModel READ contactModel NOTIFY contactsChanged)
    // The modal dialogs asked for by C++; see DialogService.
    Q_PROPERTY(DialogService *dialogs READ dialogs CONSTANT)

public:
    // The application's context on the process session and the built-in server.
    explicit AppContext(QObject *parent);
    // A context of its own (tests run two signed-in clients in one process).
    AppContext(AppSession &session, const QUrl &serverUrl, QObject *parent = nullptr);
    ~AppContext() override;

    // The context main() built; null before that.
    static AppContext *instance();
    static AppContext *create(QQmlEngine *, QJSEngine *);

    AppSession &session() const { return m_session; }
    ApiService &api() const { return *m_api; }
    AuthService &auth() const { return *m_auth; }
    SignalRService &hub() const { return *m_hub; }
    LoginVM *login() const { return m_login.get(); }
    MainApp *mainApp() const { return m_mainApp.get(); }
    ConversationListVM *conversations() const { return m_conversations.get(); }
    ConversationListModel *conversationModel() const { return m_conversationModel.get(); }
    SelectedConversationVM *selectedConversation() const { return m_selected.get(); }
    OnlineUsersVM *onlineUsers() const { return m_onlineUsers.get(); }
    CurrentUserVM *currentUser() const { return m_currentUser.get(); }
    SignalRConnectedVM *connection() const { return m_connection.get(); }
    ChatRegistry *chats() const { return m_chats.get(); }
    ImageCache &imageCache() const { return *m_imageCache; }
    DialogService *dialogs() const { return m_dialogs.get(); }

    // The directory exists while the home layout shows it; it is made on
    // first use and dropped (with its model) by releaseContacts.
    ContactsVM *contacts();
    ContactsModel *contactModel();
    Q_INVOKABLE void releaseContacts();

Q_SIGNALS:
    void contactsChanged();

private:
    AppSession &m_session;
    // Before everything that may ask a dialog: outlives them all.
    std::unique_ptr<DialogService> m_dialogs;
    std::unique_ptr<ImageCache> m_imageCache;
    std::unique_ptr<ApiService> m_api;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<SignalRService> m_hub;
    std::unique_ptr<LoginVM> m_login;
    std::unique_ptr<MainApp> m_mainApp;
    std::unique_ptr<ConversationListVM> m_conversations;
    std::unique_ptr<ConversationListModel> m_conversationModel;
    std::unique_ptr<SelectedConversationVM> m_selected;
    std::unique_ptr<OnlineUsersVM> m_onlineUsers;
    std::unique_ptr<CurrentUserVM> m_currentUser;
    std::unique_ptr<SignalRConnectedVM> m_connection;
    std::unique_ptr<ChatRegistry> m_chats;
    std::unique_ptr<ContactsVM> m_contacts;
    std::unique_ptr<ContactsModel> m_contactModel;
};
