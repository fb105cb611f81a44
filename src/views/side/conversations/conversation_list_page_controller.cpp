/*
 * Connects the conversation list page to the application's view models. The view model setters go
 * through connectSources(), which links the signals anew and feeds the card model, while body() is
 * worked out from the list's state whenever it is read. Simple actions are passed straight on.
 * Hiding, creating and joining run as coroutines that ask through a dialog, call the list's view
 * model and then open the chat or show an error. Collaborators may be missing, so they are tested
 * before use, and again after a wait.
 */
#include "conversation_list_page_controller.h"

#include "conversation_card_texts.h"
#include "main_app.h"
#include "services/api_service.h"
#include "theme.h"
#include "utils/alive_guard.h"
#include "viewmodels/app_error.h"
#include "viewmodels/conversation_list_model.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/draft_store.h"
#include "viewmodels/online_users_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/join_source_request.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/message/context_menu_item.h"

#include <QTimer>

using namespace Qt::Literals::StringLiterals;

ConversationListPageController::ConversationListPageController(QObject *parent)
    : QObject(parent)
{ }

ConversationListVM *ConversationListPageController::conversations() const
{
    return m_conversations;
}

ConversationListModel *ConversationListPageController::model() const
{
    return m_model;
}

OnlineUsersVM *ConversationListPageController::onlineUsers() const
{
    return m_onlineUsers;
}

CurrentUserVM *ConversationListPageController::currentUser() const
{
    return m_currentUser;
}

DraftStore *ConversationListPageController::drafts() const
{
    return m_drafts;
}

void ConversationListPageController::setDrafts(DraftStore *drafts)
{
    if (drafts == m_drafts)
        return;
    m_drafts = drafts;
    connectSources();
}

ConversationListPageController::~ConversationListPageController()
{
    // Cut before the members are destroyed, so that a late signal from a view model cannot reach a
    // half-destroyed controller.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
}

void ConversationListPageController::setConversations(ConversationListVM *conversations)
{
    if (conversations == m_conversations)
        return;
    m_conversations = conversations;
    connectSources();
}

void ConversationListPageController::setModel(ConversationListModel *model)
{
    if (model == m_model)
        return;
    m_model = model;
    connectSources();
}

void ConversationListPageController::setOnlineUsers(OnlineUsersVM *users)
{
    if (users == m_onlineUsers)
        return;
    m_onlineUsers = users;
    connectSources();
}

void ConversationListPageController::setCurrentUser(CurrentUserVM *user)
{
    if (user == m_currentUser)
        return;
    m_currentUser = user;
    connectSources();
}

void ConversationListPageController::setOpenCallback(const QJSValue &callback)
{
    // Stored without a comparison, so assigning the same function again is announced too.
    m_openCallback = callback;
    Q_EMIT openCallbackChanged();
}

void ConversationListPageController::connectSources()
{
    // Starting from nothing, whichever setter called, leaves no link to a replaced view model and
    // does not link an unchanged one twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Passed on even if only the online users changed; the card model compares for itself and
    // resets only for a different list.
    m_cards.setSource(m_model, m_currentUser, m_drafts);
    if (m_conversations) {
        m_connections << connect(m_conversations, &ConversationListVM::stateChanged, this,
            &ConversationListPageController::bodyChanged);
    }
    if (m_onlineUsers) {
        m_connections << connect(
            m_onlineUsers, &OnlineUsersVM::changed, this, &ConversationListPageController::presenceChanged);
    }
    // A replaced view model may already hold a different state without emitting anything, so the
    // body and presence are announced here as well.
    Q_EMIT collaboratorsChanged();
    Q_EMIT bodyChanged();
    Q_EMIT presenceChanged();
}

void ConversationListPageController::componentComplete()
{
    m_complete = true;
    // Queued behind the page's construction: the body shows the progress
    // indicator until the list arrives.
    QTimer::singleShot(0, this, [this] {
        // Looked up when the timer fires, so a view model assigned after completion but before
        // this turn of the event loop is still loaded.
        if (m_conversations)
            m_conversations->loadConversations(false);
    });
}

ConversationListPageController::Body ConversationListPageController::body() const
{
    if (!m_conversations)
        return Body::Loading;
    const ConversationListVM &list = *m_conversations;
    // The order decides what is seen: while a load is running, neither an error nor an empty list
    // shows through, and an error comes before the list's contents.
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
    return m_conversations ? m_conversations->errorText() : QString();
}

int ConversationListPageController::presenceRevision() const
{
    return m_onlineUsers ? m_onlineUsers->revision() : 0;
}

bool ConversationListPageController::isOnline(const QString &userId) const
{
    // Groups have an empty presence peer id, which is answered with false without asking the view
    // model.
    return m_onlineUsers && !userId.isEmpty() && m_onlineUsers->isOnline(userId);
}

QVariantList ConversationListPageController::cardMenuItems(const QString &conversationId) const
{
    // The menu offers the opposite of the present state, so a muted conversation gets the unmute
    // entry. Without a view model the conversation counts as not muted. The ids given to the
    // entries are the ones cardMenuChosen() compares.
    const bool muted = m_conversations && m_conversations->isMuted(conversationId);
    return {muted ? contextMenuItem(u"notifications"_s, conversation_card::kUnmute, kMenuUnmute)
                  : contextMenuItem(u"notifications_off"_s, conversation_card::kMute, kMenuMute),
        contextMenuItem(
            u"delete"_s, conversation_card::kHideTitle, kMenuHide, QColor::fromRgba(AppTheme::kDanger))};
}

void ConversationListPageController::cardMenuChosen(const QString &conversationId, const QString &itemId)
{
    // Hiding asks for confirmation first, while muting takes effect at once. The comparison in the
    // last call folds two ids into one flag: mute gives true, unmute gives false. Other ids do
    // nothing.
    if (itemId == kMenuHide)
        deleteConversation(conversationId);
    else if ((itemId == kMenuMute || itemId == kMenuUnmute) && m_conversations)
        m_conversations->setMuted(conversationId, itemId == kMenuMute);
}

void ConversationListPageController::search(const QString &text)
{
    if (m_conversations)
        m_conversations->search(text);
}

void ConversationListPageController::retry()
{
    if (m_conversations)
        m_conversations->loadConversations(false);
}

void ConversationListPageController::openChat(const QString &conversationId)
{
    if (!m_conversations || conversationId.isEmpty())
        return;
    // Comes ahead of the branch because it applies whether a callback or a route shows the chat.
    m_conversations->markRead(conversationId);
    // A callback takes precedence: whoever set it places the chat, and no route is pushed.
    if (m_openCallback.isCallable()) {
        m_openCallback.call({QJSValue(conversationId)});
    } else {
        // The compact screens: the chat gets a route of its own.
        if (m_mainApp)
            m_mainApp->push(MainApp::Route::Chat, {{u"conversation"_s, conversationId}});
    }
    Q_EMIT conversationOpened(conversationId);
}

void ConversationListPageController::deleteConversation(const QString &conversationId)
{
    // Nobody awaits the task. The coroutine keeps its own copy of the id, because the caller's
    // reference may not outlive the first suspension.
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
    // A pointer dynamic_cast gives null for other types, so the tests fall through in turn. An API
    // message is shown as it stands; the rest get the "Lỗi: " prefix, with what() read as UTF-8.
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    if (const auto *own = dynamic_cast<const AppError *>(&error))
        return u"Lỗi: "_s + own->toString();
    return u"Lỗi: "_s + QString::fromUtf8(error.what());
}

void ConversationListPageController::showError(const QString &text)
{
    if (m_toast)
        m_toast->show(text, true);
}

QCoro::Task<> ConversationListPageController::runDelete(QString conversationId)
{
    if (!m_conversations || !m_dialogs)
        co_return;
    // Found before the dialog opens, since the question names the conversation; an id that is not
    // in the list ends here without asking.
    const ConversationPtr conversation = m_conversations->find(conversationId);
    if (!conversation)
        co_return;
    // Made before the first wait, because the page may be closed while the dialog is open.
    const AliveGuard alive(this);
    const bool confirmed = co_await showAppConfirm(*m_dialogs, conversation_card::kHideTitle,
        conversation_card::hideConfirmMessage(conversation->name), conversation_card::kHideConfirm, true);
    // `alive` stands before m_conversations on purpose: once the controller is gone, reading its
    // members is undefined behaviour, and the short circuit prevents it.
    if (!confirmed || !alive || !m_conversations)
        co_return;
    // Caught inside the coroutine because its task is dropped, so no caller could handle the
    // exception.
    try {
        co_await m_conversations->deleteConversation(conversationId);
    } catch (const std::exception &error) {
        if (alive)
            showError(failureText(error));
    }
}

QCoro::Task<> ConversationListPageController::runCreateGroup()
{
    // The picker needs the API as well as the dialogs, so without either nothing opens.
    if (!m_conversations || !m_dialogs || !m_api)
        co_return;
    const AliveGuard alive(this);
    const std::optional<MemberPickerResult> picked =
        co_await showMemberPickerDialog(*m_dialogs, *m_api, u"Tạo nhóm"_s, u"Tạo nhóm"_s, true);
    if (!picked || !alive || !m_conversations)
        co_return;
    // The picker returns whole members, while createGroup() is given only their ids, in the order
    // they were picked.
    QStringList memberIds;
    for (const MemberDto &member : picked->members)
        memberIds << member.userId;
    const ConversationPtr created = co_await m_conversations->createGroup(picked->groupName, memberIds);
    // The second wait needs the same tests again; the result of the earlier ones no longer holds.
    if (!alive || !m_conversations)
        co_return;
    // A failed creation is recognised by a null record, so there is no exception text to show and
    // a fixed message is used.
    if (!created) {
        showError(conversation_card::kCreateFailed);
        co_return;
    }
    // Takes the same path as opening a card, so the new group is marked read and
    // conversationOpened is emitted.
    openChat(created->id);
}

QCoro::Task<> ConversationListPageController::runJoin()
{
    if (!m_conversations || !m_dialogs || !m_api)
        co_return;
    const AliveGuard alive(this);
    const std::optional<JoinSourceResult> chosen = co_await showJoinSourceDialog(*m_dialogs, *m_api);
    // Leaving the dialog without a choice ends the flow quietly, with no toast.
    if (!chosen || !alive || !m_conversations)
        co_return;
    try {
        const ConversationPtr joined =
            co_await m_conversations->joinSourceConversation(chosen->sourceType, chosen->sourceCode);
        if (!alive || !m_conversations)
            co_return;
        // A null record opens nothing; the toast below is reserved for exceptions.
        if (joined)
            openChat(joined->id);
    } catch (const std::exception &error) {
        if (alive)
            showError(failureText(error));
    }
}
