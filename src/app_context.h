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
class ContactsSource;
class DesktopLaunch;
class AppToast;
class OnlineUsersVM;
class CurrentUserVM;
class SignalRConnectedVM;
class ImageCache;
class ChatRegistry;
class DialogService;
class DraftStore;
class EmojiRecents;
class MuteStore;

// The process-lifetime objects, built once in main() and handed to whoever
// needs them. QML reaches them through the `App` singleton, which is the
// context main() exposes before the engine loads.
Q_MOC_INCLUDE("services/api_service.h")
Q_MOC_INCLUDE("viewmodels/login_vm.h")
Q_MOC_INCLUDE("main_app.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_vm.h")
Q_MOC_INCLUDE("viewmodels/conversation_list_model.h")
Q_MOC_INCLUDE("viewmodels/selected_conversation_vm.h")
Q_MOC_INCLUDE("viewmodels/contacts_handle.h")
Q_MOC_INCLUDE("desktop_launch.h")
Q_MOC_INCLUDE("viewmodels/online_users_vm.h")
Q_MOC_INCLUDE("viewmodels/current_user_vm.h")
Q_MOC_INCLUDE("viewmodels/signalr_connected_vm.h")
Q_MOC_INCLUDE("viewmodels/chat_registry.h")
Q_MOC_INCLUDE("widgets/app/dialog_service.h")
Q_MOC_INCLUDE("viewmodels/draft_store.h")
Q_MOC_INCLUDE("widgets/emoji/emoji_recents.h")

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
    // The directory; screens hold it through a ContactsHandle.
    Q_PROPERTY(ContactsSource *contacts READ contacts CONSTANT)
    // The launch token and the conversation a launch asked to open.
    Q_PROPERTY(DesktopLaunch *launch READ launch CONSTANT)
    // The modal dialogs asked for by C++; see DialogService.
    Q_PROPERTY(DialogService *dialogs READ dialogs CONSTANT)
    // Unsent composer texts per user and conversation.
    Q_PROPERTY(DraftStore *drafts READ drafts CONSTANT)
    // The recent emoji and skin tone of the emoji picker, kept in the preferences.
    Q_PROPERTY(EmojiRecents *emojiRecents READ emojiRecents CONSTANT)
    // The server's REST interface, for the dialogs that search it.
    Q_PROPERTY(ApiService *api READ apiService CONSTANT)

public:
    // `launch` is the process's launch state (main() owns it); without one the
    // context has an empty launch state of its own. Tests run two signed-in
    // clients in one process, each with a context of its own.
    AppContext(AppSession &session, const QUrl &serverUrl, DesktopLaunch *launch = nullptr,
        QObject *parent = nullptr);
    ~AppContext() override;

    // Makes `context` (and its toast) what QML's `App` and `AppToast` are,
    // for the engines created from now on; null withdraws it.
    static void exposeToQml(AppContext *context);
    static AppContext *create(QQmlEngine *, QJSEngine *);

    AppSession &session() const { return m_session; }
    ApiService &api() const { return *m_api; }
    ApiService *apiService() const { return m_api.get(); }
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
    ContactsSource *contacts() const { return m_contacts.get(); }
    DesktopLaunch *launch() const { return m_launch; }
    AppToast &toast() const { return *m_toast; }
    ImageCache &imageCache() const { return *m_imageCache; }
    DialogService *dialogs() const { return m_dialogs.get(); }
    DraftStore *drafts() const { return m_drafts.get(); }
    MuteStore *mutes() const { return m_mutes.get(); }
    EmojiRecents *emojiRecents() const { return m_emojiRecents.get(); }

private:
    AppSession &m_session;
    std::unique_ptr<AppToast> m_toast;
    std::unique_ptr<DesktopLaunch> m_ownLaunch;
    DesktopLaunch *m_launch = nullptr;
    // Before everything that may ask a dialog: outlives them all.
    std::unique_ptr<DialogService> m_dialogs;
    std::unique_ptr<DraftStore> m_drafts;
    std::unique_ptr<MuteStore> m_mutes;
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
    std::unique_ptr<ContactsSource> m_contacts;
    std::unique_ptr<EmojiRecents> m_emojiRecents;
};
