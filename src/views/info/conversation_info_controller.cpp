/*
 * Keeps the information panel of one conversation in step with the view models it is given, and
 * runs the panel's group actions. Changes to the list, the chat or the signed-in user lead to
 * refreshConversation(), which picks the record and derives the offered actions and the member
 * rows from it; changes to the timeline lead to refreshMedia(). A group action starts in a plain
 * method that checks whether it is offered, then goes on in a coroutine that asks through a dialog
 * and hands the command to the chat's group or the conversation list. Failures and leaving come
 * back from the group as signals connected in followChat().
 */
#include "conversation_info_controller.h"

#include "logging.h"
#include "services/api_service.h"
#include "utils/alive_guard.h"
#include "utils/safe_url.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/online_users_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/member_picker_request.h"
#include "widgets/dialogs/text_input_request.h"

#include <QDesktopServices>

using namespace Qt::Literals::StringLiterals;
namespace info = conversation_info;

// The desktop is reached through urlOpener so that another opener can be put in its place;
// openUrl() copes with an empty one.
ConversationInfoController::ConversationInfoController(QObject *parent)
    : QObject(parent)
    , urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_admins(new InfoMemberModel(this))
    , m_ordinary(new InfoMemberModel(this))
{ }

ConversationListVM *ConversationInfoController::conversations() const
{
    return m_conversations;
}

OnlineUsersVM *ConversationInfoController::onlineUsers() const
{
    return m_onlineUsers;
}

CurrentUserVM *ConversationInfoController::currentUser() const
{
    return m_currentUser;
}

ConversationInfoController::~ConversationInfoController()
{
    // The slots use members such as m_record, which are destroyed before ~QObject would drop the
    // connections.
    for (const auto &link : std::as_const(m_listLinks))
        disconnect(link);
    for (const auto &link : std::as_const(m_chatLinks))
        disconnect(link);
}

void ConversationInfoController::setConversations(ConversationListVM *conversations)
{
    if (m_conversations == conversations)
        return;
    m_conversations = conversations;
    followList();
}

void ConversationInfoController::setOnlineUsers(OnlineUsersVM *users)
{
    if (m_onlineUsers == users)
        return;
    m_onlineUsers = users;
    followList();
}

void ConversationInfoController::setCurrentUser(CurrentUserVM *user)
{
    if (m_currentUser == user)
        return;
    m_currentUser = user;
    followList();
}

void ConversationInfoController::setConversationId(const QString &id)
{
    if (m_conversationId == id)
        return;
    m_conversationId = id;
    // Done before the signal, so its handlers already read the new conversation's record.
    refreshConversation();
    Q_EMIT conversationIdChanged();
}

ChatVM *ConversationInfoController::chat() const
{
    return m_chat;
}

void ConversationInfoController::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    // The chat is also a source for the record, so after the connections are moved the record is
    // looked up again.
    followChat();
    refreshConversation();
    // Called directly and not queued, so that chatChanged finds the new chat's media already in
    // place.
    refreshMedia();
    Q_EMIT chatChanged();
}

void ConversationInfoController::followList()
{
    // All three setters come here, so every link is dropped and made again whichever collaborator
    // changed.
    for (const auto &link : std::as_const(m_listLinks))
        disconnect(link);
    m_listLinks.clear();
    if (m_conversations) {
        // Cheap for the many changes that concern other conversations: a
        // look-up by id and a pointer comparison.
        m_listLinks << connect(
            m_conversations, &ConversationListVM::stateChanged, this, [this] { refreshConversation(); });
    }
    if (m_onlineUsers) {
        m_listLinks << connect(m_onlineUsers, &OnlineUsersVM::changed, this, [this] {
            // Who is online affects neither the sections nor the rights, so the rows are told
            // directly and nothing is rebuilt.
            const QSet<QString> online = onlineIds();
            m_admins->setOnline(online);
            m_ordinary->setOnline(online);
        });
    }
    // Another signed-in user (or none): the sections are built again.
    refreshConversation(true);
    Q_EMIT collaboratorsChanged();
}

void ConversationInfoController::followChat()
{
    for (const auto &link : std::as_const(m_chatLinks))
        disconnect(link);
    m_chatLinks.clear();
    // The old links are already cut, so a null chat leaves nothing connected.
    if (!m_chat)
        return;
    m_chatLinks << connect(
        m_chat->timeline(), &ChatTimeline::messagesChanged, this, &ConversationInfoController::scheduleMedia);
    // Needed when the conversation is not in the list and the record comes from the chat.
    m_chatLinks << connect(m_chat, &ChatVM::conversationChanged, this, [this] { refreshConversation(); });
    // The group commands report here only while the panel is shown.
    m_chatLinks << connect(
        m_chat->group(), &ChatGroup::actionFailed, this, &ConversationInfoController::showError);
    m_chatLinks << connect(m_chat->group(), &ChatGroup::left, this, &ConversationInfoController::leftGroup);
}

QString ConversationInfoController::selfId() const
{
    return m_currentUser ? m_currentUser->userId() : QString();
}

QSet<QString> ConversationInfoController::onlineIds() const
{
    return m_onlineUsers ? m_onlineUsers->onlineIds() : QSet<QString>();
}

// `force` is for a changed signed-in user: the record is the same, but the sections and rights
// taken from it may differ.
void ConversationInfoController::refreshConversation(bool force)
{
    ConversationPtr found;
    if (m_conversations && !m_conversationId.isEmpty())
        found = m_conversations->find(m_conversationId);
    // Not (or no longer) in the list: the chat's record, else the last one shown.
    if (!found && m_chat && m_chat->conversationId() == m_conversationId)
        found = m_chat->state().conversation;
    // The id check keeps an earlier conversation's record from staying once m_conversationId has
    // changed; with no other source the panel is then empty.
    if (!found && m_record && m_record->id == m_conversationId)
        found = m_record;
    // A record whose name or members change is replaced, never changed in
    // place: the same record shows the same.
    if (found == m_record && !force)
        return;
    // The order matters from here: the rights are worked out from m_record, and refreshMembers()
    // reads the record, m_offered and m_canManage.
    m_record = found;
    const QString self = selfId();
    m_offered = m_record ? info::offered(*m_record, self) : info::Offered {};
    m_canManage = m_record && m_record->members && info::canManage(*m_record->members, self);
    refreshMembers();
    Q_EMIT conversationChanged();
}

void ConversationInfoController::refreshMembers()
{
    info::MemberSections sections;
    // m_offered.members is true only when there is a record, so m_record can be followed here.
    // Without a member list both models are given empty sections.
    if (m_offered.members && m_record->members)
        sections = info::memberSections(*m_record->members, selfId());
    const QSet<QString> online = onlineIds();
    m_admins->setMembers(sections.admins, selfId(), m_canManage, online);
    m_ordinary->setMembers(sections.ordinary, selfId(), m_canManage, online);
}

void ConversationInfoController::scheduleMedia()
{
    // A burst of changes (a page of history, a reload) is looked at once.
    if (m_mediaPending)
        return;
    // The queued call runs once control is back in the event loop, so ten changes in a row cost
    // one pass over the messages. refreshMedia() clears the flag.
    m_mediaPending = true;
    QMetaObject::invokeMethod(this, &ConversationInfoController::refreshMedia, Qt::QueuedConnection);
}

void ConversationInfoController::refreshMedia()
{
    // Cleared first, so a change from here on queues a new pass. After a direct call from
    // setChat() an earlier queued one may still arrive; it just compares again.
    m_mediaPending = false;
    info::Media media = m_chat ? info::collectMedia(m_chat->state().messages) : info::Media {};
    // The counts are compared along with the lists. When history brings in an older 13th photo the
    // 12 shown stay the same, yet the label has to change.
    if (media == m_media)
        return;
    m_media = std::move(media);
    Q_EMIT mediaChanged();
}

QString ConversationInfoController::name() const
{
    return m_record ? m_record->name : QString();
}

QString ConversationInfoController::avatarUrl() const
{
    return m_record ? m_record->avatarUrl : QString();
}

QString ConversationInfoController::adminsLabel() const
{
    return info::adminsLabel(m_admins->count());
}

QString ConversationInfoController::membersLabel() const
{
    return info::membersLabel(m_ordinary->count());
}

QString ConversationInfoController::photosLabel() const
{
    // The full count and not the length of the cut list: with 15 photos the label says 15 above 12
    // pictures.
    return info::photosLabel(m_media.photoCount);
}

QString ConversationInfoController::filesLabel() const
{
    return info::filesLabel(m_media.fileCount);
}

QString ConversationInfoController::linksLabel() const
{
    return info::linksLabel(m_media.linkCount);
}

QVariantList ConversationInfoController::photos() const
{
    QVariantList list;
    for (const AttachmentDto &photo : m_media.photos)
        list << QVariantMap {{u"url"_s, photo.url}};
    return list;
}

QVariantList ConversationInfoController::files() const
{
    QVariantList list;
    for (const AttachmentDto &file : m_media.files) {
        list << QVariantMap {
            {u"fileName"_s, file.fileName}, {u"contentType"_s, file.contentType}, {u"url"_s, file.url}};
    }
    return list;
}

// Returns a copy, since the record may be replaced while a dialog that uses the member is open.
std::optional<MemberDto> ConversationInfoController::memberById(const QString &userId) const
{
    if (!m_record || !m_record->members)
        return std::nullopt;
    for (const MemberDto &member : *m_record->members) {
        if (member.userId == userId)
            return member;
    }
    return std::nullopt;
}

void ConversationInfoController::showError(const QString &text)
{
    if (m_toast)
        m_toast->show(text, true);
}

void ConversationInfoController::openUrl(const QString &url)
{
    // Tested from left to right, so the opener is called only for an address that isOpenable()
    // accepts. A refused address, a missing opener and a failed opening all give the same message.
    if (!safe_url::isOpenable(url) || !urlOpener || !urlOpener(QUrl(url)))
        showError(safe_url::kCannotOpenLink);
}

void ConversationInfoController::rename()
{
    // runRename() uses m_dialogs without a check of its own. A QCoro task runs at once up to its
    // first wait, so this check still holds there.
    if (m_dialogs && m_chat && m_offered.rename)
        runRename();
}

QCoro::Task<> ConversationInfoController::runRename()
{
    const AliveGuard alive(this);
    const std::optional<QString> text = co_await showTextInputDialog(*m_dialogs, name(), info::kRenameTitle);
    // The controller may be destroyed while the dialog is open. alive comes first because m_chat
    // is a member and can be read only if the controller still exists.
    if (!alive || !text || !m_chat)
        co_return;
    const QString trimmed = text->trimmed();
    // name() is read again here and may have changed during the wait. "  Team  " sends nothing
    // when the group is already called "Team".
    if (trimmed.isEmpty() || trimmed == name())
        co_return;
    // A failure comes back through the group's actionFailed.
    m_chat->group()->renameGroup(trimmed);
}

void ConversationInfoController::addMembers()
{
    // m_dialogs is not required here, because pickMembers may take the dialog's place;
    // runAddMembers() checks it where it is needed.
    if (!m_conversations || !m_offered.addMembers)
        return;
    runAddMembers();
}

QCoro::Task<> ConversationInfoController::runAddMembers()
{
    const AliveGuard alive(this);
    // The ids of those already in the group, handed to whichever picker is used.
    QSet<QString> current;
    if (m_record && m_record->members) {
        for (const MemberDto &member : *m_record->members)
            current.insert(member.userId);
    }
    // Copied before the wait: the panel may show another conversation by the time the picker
    // closes, and the people were picked for this one.
    const QString conversationId = m_conversationId;
    std::optional<QList<MemberDto>> picked;
    if (pickMembers) {
        picked = co_await pickMembers(info::kAddTitle, info::kAddConfirm, std::move(current));
    } else {
        if (!m_dialogs || !m_api)
            co_return;
        std::optional<MemberPickerResult> result = co_await showMemberPickerDialog(
            *m_dialogs, *m_api, info::kAddTitle, info::kAddConfirm, false, std::move(current));
        if (result)
            picked = std::move(result->members);
    }
    if (!alive || !picked || !m_conversations)
        co_return;
    // The additions go on if the panel closes meanwhile; only the toast needs it.
    QPointer<ConversationListVM> list = m_conversations;
    int failures = 0;
    for (const MemberDto &member : *picked) {
        // The list may be destroyed during the previous addition's wait. Only locals are used in
        // this loop, which is what lets it run on without the controller.
        if (!list)
            co_return;
        // Added one after another, and a failure does not stop the rest: with 3 picked and 1
        // failing, the other 2 are still tried and a single message reports 1.
        if (!co_await list->addMemberToGroup(conversationId, member.userId))
            ++failures;
    }
    if (failures > 0 && alive)
        showError(info::addFailedText(failures));
}

void ConversationInfoController::grantAdmin(const QString &userId)
{
    if (m_dialogs && m_chat && m_canManage)
        runGrant(userId);
}

// The id is taken by value, as the caller's string may be gone by the time the dialog is answered.
// runRemove() does the same.
QCoro::Task<> ConversationInfoController::runGrant(QString userId)
{
    const AliveGuard alive(this);
    // Looked up before asking, because the question names the person. An id that is not in the
    // record ends here without a dialog.
    const std::optional<MemberDto> member = memberById(userId);
    if (!member)
        co_return;
    const bool confirmed = co_await showAppConfirm(
        *m_dialogs, info::kGrantTitle, info::grantMessage(member->displayName), info::kGrantConfirm, false);
    if (!alive || !confirmed || !m_chat)
        co_return;
    m_chat->group()->grantAdmin(userId);
}

void ConversationInfoController::removeMember(const QString &userId)
{
    if (m_dialogs && m_chat && m_canManage)
        runRemove(userId);
}

QCoro::Task<> ConversationInfoController::runRemove(QString userId)
{
    const AliveGuard alive(this);
    const std::optional<MemberDto> member = memberById(userId);
    if (!member)
        co_return;
    const bool confirmed = co_await showAppConfirm(
        *m_dialogs, info::kRemoveTitle, info::removeMessage(member->displayName), info::kRemoveConfirm, true);
    if (!alive || !confirmed || !m_chat)
        co_return;
    // The rows are not touched here; the member goes from them when a replaced record reaches
    // refreshConversation().
    m_chat->group()->removeMember(userId);
}

void ConversationInfoController::leave()
{
    // Leaving is offered in every group, to ordinary members too, so m_canManage plays no part
    // here.
    if (m_dialogs && m_chat && m_offered.leave)
        runLeave();
}

QCoro::Task<> ConversationInfoController::runLeave()
{
    const AliveGuard alive(this);
    const bool confirmed = co_await showAppConfirm(
        *m_dialogs, info::kLeaveTitle, info::kLeaveMessage, info::kLeaveConfirm, true);
    if (!alive || !confirmed || !m_chat)
        co_return;
    // Success comes back as the group's left(), failure as its actionFailed.
    m_chat->group()->leaveGroup();
}
