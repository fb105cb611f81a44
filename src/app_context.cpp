#include "app_context.h"

#include "main_app.h"
#include "platform/image_cache.h"
#include "server_config.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/contacts_model.h"
#include "viewmodels/contacts_vm.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/login_vm.h"
#include "viewmodels/online_users_vm.h"
#include "viewmodels/signalr_connected_vm.h"
#include "widgets/app/dialog_service.h"

using namespace Qt::Literals::StringLiterals;

namespace {
AppContext *g_context = nullptr;
}

AppContext::AppContext(QObject *parent)
    : AppContext(AppSession::current(), server_config::baseUrl(), parent)
{
    g_context = this;
}

AppContext::AppContext(AppSession &session, const QUrl &serverUrl, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_dialogs(std::make_unique<DialogService>())
    , m_imageCache(std::make_unique<ImageCache>())
    , m_api(std::make_unique<ApiService>(session, serverUrl))
    , m_auth(std::make_unique<AuthService>(*m_api))
{
    ApiService *api = m_api.get();
    // One refresh at a time for REST and the hub alike.
    m_hub = std::make_unique<SignalRService>([api] { return api->refreshToken(); }, session);
    m_hub->hubUrl = serverUrl.resolved(QUrl(u"hubs/chat"_s));
    m_login = std::make_unique<LoginVM>(*m_auth, *m_hub);
    m_mainApp = std::make_unique<MainApp>(*m_api, *m_hub);
    m_conversations = std::make_unique<ConversationListVM>(*m_api, *m_hub, session);
    m_conversationModel = std::make_unique<ConversationListModel>(*m_conversations);
    m_selected = std::make_unique<SelectedConversationVM>();
    m_onlineUsers = std::make_unique<OnlineUsersVM>(*m_api, *m_hub);
    m_currentUser = std::make_unique<CurrentUserVM>(*m_api, session);
    ImageCache *cache = m_imageCache.get();
    m_currentUser->evictImage = [cache](QString url) -> QCoro::Task<> {
        cache->evict(url);
        co_return;
    };
    m_connection = std::make_unique<SignalRConnectedVM>(*m_hub);
    m_chats = std::make_unique<ChatRegistry>(*m_api, *m_hub, *m_conversations, session);
    // The avatar object outlives sign-outs: each sign-in brings its user's.
    connect(m_login.get(), &LoginVM::signedIn, m_currentUser.get(), &CurrentUserVM::reSyncAvatar);
    // Back to the sign-in screen: no dialog, menu or pop-over of the previous
    // session stays open.
    connect(m_mainApp.get(), &MainApp::navigated, m_dialogs.get(),
        [dialogs = m_dialogs.get()](const QString &op, const QString &route) {
            if (op == u"reset"_s && route == u"/login"_s)
                dialogs->dismissAll();
        });
}

AppContext::~AppContext()
{
    if (g_context == this)
        g_context = nullptr;
    m_contactModel.reset();
    m_contacts.reset();
    m_chats.reset();
    m_api->dispose();
}

ContactsVM *AppContext::contacts()
{
    if (!m_contacts) {
        m_contacts = std::make_unique<ContactsVM>(*m_api, *m_hub, *m_conversations);
        m_contactModel = std::make_unique<ContactsModel>(*m_contacts);
    }
    return m_contacts.get();
}

ContactsModel *AppContext::contactModel()
{
    contacts();
    return m_contactModel.get();
}

void AppContext::releaseContacts()
{
    if (!m_contacts)
        return;
    m_contactModel.reset();
    m_contacts.reset();
    Q_EMIT contactsChanged();
}

AppContext *AppContext::instance()
{
    return g_context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(g_context, QJSEngine::CppOwnership);
    return g_context;
}
