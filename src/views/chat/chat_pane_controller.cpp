/*
 * Turns signals from the chat's timeline, search and actions into header updates, a timed
 * highlight and scroll requests. setChat rebinds all of this: it drops the old connections, resets
 * what was remembered about the old chat, and takes the new chat's current state as the baseline
 * that followSearch and followNewest compare against. The header getters go through isLoaded,
 * which also covers having no chat. Chat, online users and toast are held by QPointer, not owned,
 * so one destroyed elsewhere reads as null.
 */
#include "chat_pane_controller.h"

#include "chat_pane_texts.h"
#include "utils/safe_url.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/message_list_model.h"
#include "viewmodels/online_users_vm.h"
#include "widgets/app/app_toast.h"

#include <QDesktopServices>
#include <algorithm>

ChatPaneController::ChatPaneController(QObject *parent)
    : QObject(parent)
    , urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    m_highlightTimer.setSingleShot(true);
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] { setHighlighted({}); });
}

ChatPaneController::~ChatPaneController()
{
    disconnectChat();
}

ChatVM *ChatPaneController::chat() const
{
    return m_chat;
}

void ChatPaneController::disconnectChat()
{
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void ChatPaneController::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    disconnectChat();
    m_highlightTimer.stop();
    // Has to run while m_chat is still the old chat: setHighlighted clears the jump target on the
    // model of the current chat, and after the assignment the old model would keep its mark.
    setHighlighted({});
    m_chat = chat;
    m_pendingJumps.clear();
    m_lastSearchIndex = -1;
    m_newestId.clear();
    // rowsShown drops negative rows, so -1 matches no report it compares, and the first one for
    // this chat counts even if its numbers equal the old chat's.
    m_lastShownRow = m_lastShownCount = -1;
    if (chat) {
        m_connections << connect(
            chat, &ChatVM::conversationChanged, this, &ChatPaneController::headerChanged);
        // A failed load hides the header's name; a later load brings it back.
        m_connections << connect(chat->timeline(), &ChatTimeline::loadingChanged, this, [this] {
            if (std::exchange(m_loaded, isLoaded()) != m_loaded)
                Q_EMIT headerChanged();
        });
        m_connections << connect(
            chat->search(), &ChatSearch::changed, this, &ChatPaneController::followSearch);
        m_connections << connect(
            chat->timeline(), &ChatTimeline::countChanged, this, &ChatPaneController::followNewest);
        m_connections << connect(
            chat->actions(), &ChatActions::jumpResolved, this, &ChatPaneController::onJumpResolved);
        // What is already loaded sets the starting point: only a later newest
        // message of the user's own scrolls.
        const auto &messages = chat->state().messages;
        m_newestId = messages.isEmpty() ? QString() : messages.constLast().id;
        m_lastSearchIndex = chat->state().searchCurrentIndex;
    }
    m_loaded = isLoaded();
    m_searching = chat && chat->search()->isSearching();
    Q_EMIT chatChanged();
    Q_EMIT headerChanged();
}

OnlineUsersVM *ChatPaneController::onlineUsers() const
{
    return m_online;
}

void ChatPaneController::setOnlineUsers(OnlineUsersVM *users)
{
    if (m_online == users)
        return;
    disconnect(m_onlineConnection);
    m_online = users;
    // Any user's change re-reads the whole header; otherOnline then looks up the one member that
    // matters.
    if (users)
        m_onlineConnection =
            connect(users, &OnlineUsersVM::changed, this, &ChatPaneController::headerChanged);
    Q_EMIT headerChanged();
}

AppToast *ChatPaneController::toast() const
{
    return m_toast;
}

void ChatPaneController::setToast(AppToast *toast)
{
    if (m_toast == toast)
        return;
    m_toast = toast;
    Q_EMIT toastChanged();
}

// Reads m_chat unchecked: otherOnline calls it after showsPresence has established that there is a
// chat. With members u1 and u2 and u1 signed in, the result is u2; if nobody else is listed it is
// empty, which otherOnline reports as offline.
QString ChatPaneController::otherMemberId() const
{
    const ConversationPtr &conversation = m_chat->state().conversation;
    if (!conversation || !conversation->members)
        return {};
    const QString &self = m_chat->userId();
    for (const MemberDto &member : *conversation->members) {
        if (member.userId != self)
            return member.userId;
    }
    return {};
}

bool ChatPaneController::isLoaded() const
{
    return m_chat && m_chat->hasConversation() && !m_chat->timeline()->hasError();
}

QString ChatPaneController::title() const
{
    return isLoaded() ? m_chat->conversationName() : QString();
}

QString ChatPaneController::avatarUrl() const
{
    return isLoaded() ? m_chat->conversationAvatarUrl() : QString();
}

QString ChatPaneController::subtitle() const
{
    if (!isLoaded())
        return {};
    if (m_chat->isGroup())
        return chat_pane::memberCountText(m_chat->memberCount());
    return otherOnline() ? chat_pane::kOnline : chat_pane::kOffline;
}

bool ChatPaneController::showsPresence() const
{
    return isLoaded() && !m_chat->isGroup();
}

bool ChatPaneController::otherOnline() const
{
    if (!showsPresence() || !m_online)
        return false;
    const QString other = otherMemberId();
    return !other.isEmpty() && m_online->isOnline(other);
}

void ChatPaneController::setHighlighted(const QString &messageId)
{
    // Passed on before the comparison below, so the model gets the target again even when the same
    // message is highlighted twice in a row; only the signal is held back.
    if (m_chat)
        m_chat->timeline()->messageModel()->setJumpTarget(messageId);
    if (m_highlighted == messageId)
        return;
    m_highlighted = messageId;
    Q_EMIT highlightChanged();
}

void ChatPaneController::openSearch()
{
    if (!m_chat)
        return;
    // A search that starts takes the focus as it shows (followSearch); one
    // already open takes it back.
    const bool open = m_searching;
    // The flag above is read before this call because startSearch may run followSearch at once.
    // That sets m_searching and asks for the focus itself, so a later read would ask a second
    // time.
    m_chat->search()->startSearch();
    if (open)
        Q_EMIT focusSearchRequested();
}

void ChatPaneController::closeSearch()
{
    // The field is emptied first: the search its change schedules is dropped
    // by stopSearch.
    Q_EMIT clearSearchRequested();
    if (m_chat)
        m_chat->search()->stopSearch();
    Q_EMIT focusComposerRequested();
}

// Enter steps to the older match and Shift+Enter to the newer one. These keys and Escape count as
// used even without a chat, so the field does not act on them.
bool ChatPaneController::searchKey(int key, int modifiers)
{
    switch (chat_pane::searchKeyAction(key, Qt::KeyboardModifiers(modifiers))) {
    case chat_pane::SearchKey::Ignore:
        return false;
    case chat_pane::SearchKey::Newer:
        if (m_chat)
            m_chat->search()->searchNext();
        return true;
    case chat_pane::SearchKey::Older:
        if (m_chat)
            m_chat->search()->searchPrevious();
        return true;
    case chat_pane::SearchKey::Close:
        closeSearch();
        return true;
    }
    return false;
}

// The keypad flag is ignored, but Escape with Shift, Ctrl or another modifier does not close the
// search. Escape while no search is open returns false and stays free for others.
bool ChatPaneController::paneKey(int key, int modifiers)
{
    // Escape that nothing inside the pane took (a pop-over, a menu, the
    // composer's reply) closes the search, wherever the focus is in the pane.
    if (key == Qt::Key_Escape && (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier && m_chat &&
        m_chat->search()->isSearching()) {
        closeSearch();
        return true;
    }
    if (!chat_pane::isSearchShortcut(key, Qt::KeyboardModifiers(modifiers)))
        return false;
    openSearch();
    return true;
}

void ChatPaneController::reply(const QString &messageId)
{
    if (!m_chat)
        return;
    m_chat->composer()->setReply(messageId);
    Q_EMIT focusComposerRequested();
}

void ChatPaneController::jumpToMessage(const QString &messageId)
{
    if (!m_chat)
        return;
    // Noted before the lookup starts, because onJumpResolved ignores ids it does not find here and
    // the answer may arrive within the call.
    m_pendingJumps.insert(messageId);
    m_chat->actions()->findMessageIndex(messageId);
}

void ChatPaneController::onJumpResolved(const QString &messageId, int row)
{
    // Someone else's jump in the same chat is theirs to show.
    if (!m_pendingJumps.remove(messageId))
        return;
    if (row < 0) {
        showError(chat_pane::kMessageNotFound);
        return;
    }
    setHighlighted(messageId);
    Q_EMIT scrollToRowRequested(row, kFollowAlignment, kFollowDurationMs);
    // Starting a running timer restarts it, so each jump gets its full time: with 1500 ms, a jump
    // at 0 and another at 1000 leave the second highlighted until 2500.
    m_highlightTimer.start(highlightMs);
}

void ChatPaneController::followSearch()
{
    if (!m_chat)
        return;
    // However the search was started (the header's button, Ctrl+F, the
    // information panel's row), its field takes the keys when it shows.
    const bool searching = m_chat->search()->isSearching();
    if (std::exchange(m_searching, searching) != searching && searching)
        Q_EMIT focusSearchRequested();
    const ChatState &state = m_chat->state();
    // The index is remembered even when nothing scrolls, so each step is judged against the last
    // state seen. Going from 0 to 1 of 5 matches scrolls; a change signal that leaves the index at
    // 1 does not pull the list back from where the user moved it.
    const int previous = std::exchange(m_lastSearchIndex, state.searchCurrentIndex);
    const int current = state.searchCurrentIndex;
    if (current == previous || current < 0 || current >= state.searchTotal())
        return;
    const int row = m_chat->search()->currentMatchRow();
    if (row >= 0)
        Q_EMIT scrollToRowRequested(row, kFollowAlignment, kFollowDurationMs);
}

// The count also changes when older history is loaded, but then the last message keeps its id and
// nothing scrolls. An emptied list forgets the id, so the next message counts as new.
void ChatPaneController::followNewest()
{
    const auto &messages = m_chat->state().messages;
    if (messages.isEmpty()) {
        m_newestId.clear();
        return;
    }
    const MessageDto &newest = messages.constLast();
    if (newest.id == m_newestId)
        return;
    m_newestId = newest.id;
    // Asked for once the list has taken the new row in (the list lays out
    // before the next frame; a queued call comes after the model's signals).
    if (newest.senderId == m_chat->userId())
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT scrollToLatestRequested(kLatestDurationMs); }, Qt::QueuedConnection);
}

void ChatPaneController::rowsShown(int oldestVisibleRow)
{
    if (!m_chat || oldestVisibleRow < 0)
        return;
    // The count is compared along with the row: when older messages arrive while the same row
    // stays in view, the check below must run again.
    const int count = int(m_chat->state().messages.size());
    // Only a change of what is shown counts: the pane reports every movement.
    if (oldestVisibleRow == m_lastShownRow && count == m_lastShownCount)
        return;
    m_lastShownRow = oldestVisibleRow;
    m_lastShownCount = count;
    // With 50 messages, rows 47 to 49 ask for more. Once 20 have been added the limit is 67, so
    // row 49 no longer does. With three messages or fewer, any visible row asks.
    if (oldestVisibleRow >= count - 3)
        m_chat->timeline()->loadOlderMessages();
}

void ChatPaneController::openAttachment(const QString &url)
{
    // Evaluated left to right: an address isOpenable refuses never reaches the opener. A refusal,
    // an unset opener and a failed opening all end in the same message.
    if (!safe_url::isOpenable(url) || !urlOpener || !urlOpener(QUrl(url)))
        showError(chat_pane::kCannotOpenFile);
}

void ChatPaneController::showError(const QString &text)
{
    if (m_toast)
        m_toast->show(text, true);
}
