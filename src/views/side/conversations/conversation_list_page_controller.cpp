/*
 * Connects the conversation list's pane to the application: it reports body and presence from the
 * app's view models and runs the user's actions. Opening a chat marks it read and then hands it to
 * a callback or to a route of its own. Hiding, creating and joining run as coroutines that wait
 * for a dialog, then for the request. After each wait they check that the controller still exists,
 * and also the app wherever they go on to use it.
 */
#include "conversation_list_page_controller.h"

#include "app_context.h"
#include "conversation_card_texts.h"
#include "main_app.h"
#include "services/api_exception.h"
#include "theme.h"
#include "utils/alive_guard.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/online_users_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/dialogs/join_source_request.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/message/context_menu_item.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

ConversationListPageController::ConversationListPageController(QObject *parent)
    : QObject(parent)
{ }

ConversationListPageController::~ConversationListPageController()
{
    // Cut by hand so that no change signal reaches the controller while its members are being
    // destroyed.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
}

void ConversationListPageController::setApp(AppContext *app)
{
    if (app == m_app)
        return;
    m_app = app;
    // Links and card source are switched before the signals go out, so whoever reacts to them
    // already reads the new app.
    connectApp();
    Q_EMIT appChanged();
    // Body and presence are computed from the app on each read, so a switch changes them without
    // any signal from the view models.
    Q_EMIT bodyChanged();
    Q_EMIT presenceChanged();
}

void ConversationListPageController::setOpenCallback(const QJSValue &callback)
{
    m_openCallback = callback;
    Q_EMIT openCallbackChanged();
}

void ConversationListPageController::connectApp()
{
    // The old app may live on, and its changes must no longer be announced here.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (!m_app) {
        m_cards.setSource(nullptr, nullptr);
        return;
    }
    m_cards.setSource(m_app->conversationModel(), &m_app->session());
    m_connections << connect(m_app->conversations(), &ConversationListVM::stateChanged, this,
        &ConversationListPageController::bodyChanged);
    m_connections << connect(m_app->onlineUsers(), &OnlineUsersVM::changed, this,
        &ConversationListPageController::presenceChanged);
}

void ConversationListPageController::componentComplete()
{
    m_complete = true;
    // Queued behind the page's construction: the body shows the progress
    // indicator until the list arrives.
    QTimer::singleShot(0, this, [this] {
        // The app is read when the timer fires, not when it is started, so one set in between is
        // used.
        if (m_app)
            m_app->conversations()->loadConversations(false);
    });
}

ConversationListPageController::Body ConversationListPageController::body() const
{
    if (!m_app)
        return Body::Loading;
    const ConversationListVM &list = *m_app->conversations();
    // The order matters: a running load hides the error and the empty state, so Empty is reported
    // only when nothing is loading and nothing failed.
    if (list.isLoading())
        return Body::Loading;
    if (list.hasError())
        return Body::Error;
    if (list.state().filtered.isEmpty())
        return Body::Empty;
    return Body::List;
}

QString ConversationListPageController::errorText() const
{
    return m_app ? m_app->conversations()->errorText() : QString();
}

int ConversationListPageController::presenceRevision() const
{
    return m_app ? m_app->onlineUsers()->revision() : 0;
}

bool ConversationListPageController::isOnline(const QString &userId) const
{
    // A card without a presence peer, such as a group's, has an empty id and counts as offline.
    return m_app && !userId.isEmpty() && m_app->onlineUsers()->isOnline(userId);
}

QVariantList ConversationListPageController::cardMenuItems() const
{
    // The item carries kMenuHide as its id, which cardMenuChosen() compares to start the deletion.
    return {contextMenuItem(
        u"delete"_s, conversation_card::kHideTitle, kMenuHide, QColor::fromRgba(AppTheme::kDanger))};
}

void ConversationListPageController::cardMenuChosen(const QString &conversationId, const QString &itemId)
{
    if (itemId == kMenuHide)
        deleteConversation(conversationId);
}

void ConversationListPageController::search(const QString &text)
{
    if (m_app)
        m_app->conversations()->search(text);
}

void ConversationListPageController::retry()
{
    if (m_app)
        m_app->conversations()->loadConversations(false);
}

void ConversationListPageController::openChat(const QString &conversationId)
{
    if (!m_app || conversationId.isEmpty())
        return;
    m_app->conversations()->markRead(conversationId);
    // A callable callback replaces the route push; conversationOpened follows in both cases.
    if (m_openCallback.isCallable()) {
        m_openCallback.call({QJSValue(conversationId)});
    } else {
        // The compact screens: the chat gets a route of its own.
        m_app->mainApp()->push(MainApp::Route::Chat, {{u"conversation"_s, conversationId}});
    }
    Q_EMIT conversationOpened(conversationId);
}

void ConversationListPageController::deleteConversation(const QString &conversationId)
{
    // The task isn't awaited: the call returns at the coroutine's first suspension, and a failed
    // request is reported from inside it.
    runDelete(conversationId);
}

void ConversationListPageController::createGroup()
{
    runCreateGroup();
}

void ConversationListPageController::joinSourceGroup()
{
    runJoin();
}

QString ConversationListPageController::failureText(const std::exception &error)
{
    // The most specific type is tried first: an API error shows its message bare, while the other
    // two get a prefix.
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    if (const auto *own = dynamic_cast<const AppError *>(&error))
        return u"Lỗi: "_s + own->toString();
    return u"Lỗi: "_s + QString::fromUtf8(error.what());
}

void ConversationListPageController::showError(const QString &text)
{
    if (m_app)
        m_app->toast().show(text, true);
}

// The id is taken by value, since a reference from the caller could dangle once the coroutine is
// suspended.
QCoro::Task<> ConversationListPageController::runDelete(QString conversationId)
{
    if (!m_app)
        co_return;
    const ConversationPtr conversation = m_app->conversations()->find(conversationId);
    if (!conversation)
        co_return;
    // Made before the first wait, because afterwards `this` may already be gone and only the guard
    // can tell.
    const AliveGuard alive(this);
    const bool confirmed = co_await showAppConfirm(*m_app->dialogs(), conversation_card::kHideTitle,
        conversation_card::hideConfirmMessage(conversation->name), conversation_card::kHideConfirm, true);
    // `alive` is tested before m_app, which is a member and can't be read once the controller is
    // destroyed.
    if (!confirmed || !alive || !m_app)
        co_return;
    try {
        co_await m_app->conversations()->deleteConversation(conversationId);
    } catch (const std::exception &error) {
        // The app needs no check here, as showError() makes its own.
        if (alive)
            showError(failureText(error));
    }
}

QCoro::Task<> ConversationListPageController::runCreateGroup()
{
    if (!m_app)
        co_return;
    const AliveGuard alive(this);
    const std::optional<MemberPickerResult> picked =
        co_await showMemberPickerDialog(*m_app->dialogs(), m_app->api(), u"Tạo nhóm"_s, u"Tạo nhóm"_s, true);
    if (!picked || !alive || !m_app)
        co_return;
    // The request takes only user ids, so they are drawn from the picked members in the order
    // picked.
    QStringList memberIds;
    for (const MemberDto &member : picked->members)
        memberIds << member.userId;
    const ConversationPtr created =
        co_await m_app->conversations()->createGroup(picked->groupName, memberIds);
    if (!alive || !m_app)
        co_return;
    // A null result carries no reason, so the text is a fixed one instead of failureText().
    if (!created) {
        showError(conversation_card::kCreateFailed);
        co_return;
    }
    // The new group opens like a tapped card: marked read, handed over and announced.
    openChat(created->id);
}

QCoro::Task<> ConversationListPageController::runJoin()
{
    if (!m_app)
        co_return;
    const AliveGuard alive(this);
    const std::optional<JoinSourceResult> chosen =
        co_await showJoinSourceDialog(*m_app->dialogs(), m_app->api());
    if (!chosen || !alive || !m_app)
        co_return;
    try {
        const ConversationPtr joined =
            co_await m_app->conversations()->joinSourceConversation(chosen->sourceType, chosen->sourceCode);
        // Checked again because the request is a second wait, and openChat() works on the
        // controller's members.
        if (!alive || !m_app)
            co_return;
        if (joined)
            openChat(joined->id);
    } catch (const std::exception &error) {
        // A failure can arrive after the pane has closed, in which case it is dropped.
        if (alive)
            showError(failureText(error));
    }
}
