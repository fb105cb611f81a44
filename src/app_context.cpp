#include "app_context.h"

#include "desktop_launch.h"
#include "main_app.h"
#include "platform/image_cache.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/signalr_service.h"
#include "session.h"
#include "viewmodels/chat_registry.h"
#include "viewmodels/contacts_handle.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/login_vm.h"
#include "viewmodels/mute_store.h"
#include "viewmodels/online_users_vm.h"
#include "viewmodels/selected_conversation_vm.h"
#include "viewmodels/signalr_connected_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"
#include "widgets/emoji/emoji_recents.h"
#include "widgets/message/round_image.h"

#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {
// The context QML's `App` stands for; set by main() (and the tests that load
// the real screens) before an engine loads.
AppContext *g_qmlContext = nullptr;
} // namespace

AppContext::AppContext(AppSession &session, const QUrl &serverUrl, DesktopLaunch *launch, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_toast(std::make_unique<AppToast>(nullptr))
    , m_ownLaunch(launch ? nullptr : std::make_unique<DesktopLaunch>())
    , m_launch(launch ? launch : m_ownLaunch.get())
    , m_dialogs(std::make_unique<DialogService>())
    , m_drafts(
          std::make_unique<DraftStore>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))
    , m_mutes(std::make_unique<MuteStore>(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))
    , m_imageCache(std::make_unique<ImageCache>())
    , m_api(std::make_unique<ApiService>(session, serverUrl))
    , m_auth(std::make_unique<AuthService>(*m_api))
{
    ApiService *api = m_api.get();
    // One refresh at a time for REST and the hub alike.
    m_hub = std::make_unique<SignalRService>([api] { return api->refreshToken(); }, session);
    m_hub->hubUrl = serverUrl.resolved(QUrl(u"hubs/chat"_s));
    m_login = std::make_unique<LoginVM>(*m_auth, *m_hub);
    m_mainApp = std::make_unique<MainApp>(*m_api, *m_hub, *m_toast);
    m_conversations = std::make_unique<ConversationListVM>(*m_api, *m_hub, session);
    m_conversations->setMutes(m_mutes.get());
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
    m_contacts = std::make_unique<ContactsSource>(*m_api, *m_hub, *m_conversations);
    m_emojiRecents = std::make_unique<EmojiRecents>(session.preferences());
    // The avatar object outlives sign-outs: each sign-in brings its user's.
    connect(m_login.get(), &LoginVM::signedIn, m_currentUser.get(), &CurrentUserVM::reSyncAvatar);
    // After a sign-out nothing of the user stays on the machine: no draft,
    // no muted conversation, and no picture they saw, on disk or decoded in
    // memory.
    DraftStore *drafts = m_drafts.get();
    MuteStore *mutes = m_mutes.get();
    connect(m_login.get(), &LoginVM::userForgotten, drafts, [drafts, mutes, cache](const QString &userId) {
        drafts->forgetUser(userId);
        mutes->forgetUser(userId);
        cache->clear();
        RoundImage::forgetPictures();
    });
    // Back at the login screen no conversation stays selected: the next user
    // (or the same one) starts from the list.
    connect(m_mainApp.get(), &MainApp::resetToLogin, m_selected.get(), &SelectedConversationVM::clear);
    // Back to the sign-in screen: no dialog, menu or pop-over of the previous
    // session stays open.
    connect(m_mainApp.get(), &MainApp::resetToLogin, m_dialogs.get(), &DialogService::dismissAll);
    // Nothing of the previous session's chats is kept for the next one.
    connect(m_mainApp.get(), &MainApp::resetToLogin, m_chats.get(), &ChatRegistry::forgetKeptPages);
    // Nor the list's search: the next home starts with an empty search field,
    // so its list must start whole too.
    ConversationListVM *list = m_conversations.get();
    connect(m_mainApp.get(), &MainApp::resetToLogin, list, [list] { list->search({}); });
}

AppContext::~AppContext()
{
    if (g_qmlContext == this)
        exposeToQml(nullptr);
    m_contacts.reset();
    m_chats.reset();
    m_api->dispose();
}

void AppContext::exposeToQml(AppContext *context)
{
    g_qmlContext = context;
    AppToast::setQmlInstance(context ? context->m_toast.get() : nullptr);
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(g_qmlContext, QJSEngine::CppOwnership);
    return g_qmlContext;
}
