/*
 * Works out which actions a message offers and runs the chosen one. menu builds its entries from
 * the chat's present state; trigger builds them again, finds the entry by id, and either acts at
 * once or starts a coroutine flow. A flow records its Screen first and tests it again after each
 * wait, before it touches this object or the chat. The remove and edit flows also look the message
 * up again after their dialog, so they act on its current form. The collaborators are QPointers,
 * so one that is destroyed elsewhere reads as null.
 */
#include "message_actions.h"

#include "context_menu_item.h"
#include "theme.h"
#include "utils/alive_guard.h"
#include "utils/safe_url.h"
#include "viewmodels/chat_actions.h"
#include "viewmodels/chat_vm.h"
#include "viewmodels/conversation_list_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/confirm_request.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/forward_request.h"
#include "widgets/dialogs/text_input_request.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

// Whether the screen a flow started on is still there: this object, the
// owner it had then (if any) and the same chat, not disposed. Taken when the
// flow starts and tested after every wait.
class MessageActions::Screen
{
public:
    explicit Screen(MessageActions *self)
        : m_self(self)
        , m_owner(self->m_owner)
        , m_hadOwner(self->m_hasOwner)
        , m_chat(self->m_chat)
    { }

    bool shown() const
    {
        // m_self comes first because the last test reads through it. m_hadOwner tells an owner
        // that was destroyed from one that was never set, as both read as null. Switching from one
        // chat to another ends a flow begun on the first, even if that chat still exists.
        return m_self && (!m_hadOwner || m_owner) && m_chat && !m_chat->isDisposed() &&
            m_self->m_chat == m_chat;
    }
    explicit operator bool() const { return shown(); }
    // May be null once the chat is destroyed, so the flows call it only after a positive test of
    // the screen.
    ChatVM *chat() const { return m_chat; }

private:
    AliveGuard<MessageActions> m_self;
    QPointer<QObject> m_owner;
    bool m_hadOwner;
    QPointer<ChatVM> m_chat;
};

MessageActions::MessageActions(QObject *parent)
    : QObject(parent)
    , urlOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{ }

MessageActions::~MessageActions() = default;

QObject *MessageActions::owner() const
{
    return m_owner;
}

ChatVM *MessageActions::chat() const
{
    return m_chat;
}

ConversationListVM *MessageActions::conversations() const
{
    return m_conversations;
}

DialogService *MessageActions::dialogs() const
{
    return m_dialogs;
}

AppToast *MessageActions::toast() const
{
    return m_toast;
}

void MessageActions::setOwner(QObject *owner)
{
    // The flag is compared as well: after the owner is destroyed m_owner is already null, and
    // setOwner(nullptr) must still clear m_hasOwner, or every new flow would count its screen as
    // gone.
    if (m_owner == owner && m_hasOwner == (owner != nullptr))
        return;
    m_owner = owner;
    m_hasOwner = owner != nullptr;
    Q_EMIT collaboratorsChanged();
}

void MessageActions::setChat(ChatVM *chat)
{
    if (m_chat == chat)
        return;
    m_chat = chat;
    Q_EMIT collaboratorsChanged();
}

void MessageActions::setConversations(ConversationListVM *conversations)
{
    if (m_conversations == conversations)
        return;
    m_conversations = conversations;
    Q_EMIT collaboratorsChanged();
}

void MessageActions::setDialogs(DialogService *dialogs)
{
    if (m_dialogs == dialogs)
        return;
    m_dialogs = dialogs;
    Q_EMIT collaboratorsChanged();
}

void MessageActions::setToast(AppToast *toast)
{
    if (m_toast == toast)
        return;
    m_toast = toast;
    Q_EMIT collaboratorsChanged();
}

std::optional<MessageDto> MessageActions::lookUp(const QString &id) const
{
    if (!m_chat || m_chat->isDisposed())
        return std::nullopt;
    return m_chat->messageById(id);
}

void MessageActions::fail(const QString &text)
{
    // Without a toast the failure goes unreported, so callers need no check of their own.
    if (m_toast)
        m_toast->show(text, true);
}

// --- The menu

QList<message_menu::Item> MessageActions::menuItems(const QString &messageId) const
{
    const auto found = lookUp(messageId);
    if (!found)
        return {};
    // A message was found, so m_chat is set and not disposed.
    const ChatState &state = m_chat->state();
    return message_menu::itemsFor(*found, {m_chat->userId(), state.isPinned(messageId), state.isLocked()});
}

QVariantList MessageActions::menu(const QString &messageId) const
{
    return toContextMenu(menuItems(messageId));
}

QVariantList MessageActions::toContextMenu(const QList<message_menu::Item> &items)
{
    QVariantList out;
    for (const message_menu::Item &item : items) {
        // Entries that are not destructive get no colour key in their map at all.
        out.append(contextMenuItem(item.icon, item.text, item.id,
            item.destructive ? std::optional(QColor::fromRgba(AppTheme::kDanger)) : std::nullopt));
    }
    return out;
}

void MessageActions::trigger(const QString &itemId, const QString &messageId)
{
    // Only what the menu offers now runs: a stale menu cannot edit a message
    // of a conversation that was locked meanwhile.
    const auto found = lookUp(messageId);
    if (!found)
        return;
    const QList<message_menu::Item> items = menuItems(messageId);
    const auto item = std::find_if(
        items.cbegin(), items.cend(), [&](const message_menu::Item &i) { return i.id == itemId; });
    if (item == items.cend())
        return;
    switch (item->action) {
    case message_menu::Action::reply:
        Q_EMIT replyRequested(messageId);
        break;
    case message_menu::Action::copy:
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(found->content);
        break;
    case message_menu::Action::openLink:
        openLink(item->url);
        break;
    case message_menu::Action::forward:
        // The flows take the message by value because they go on waiting after `found` is gone.
        // Their task is not awaited here: a QCoro task starts at once and carries on when the
        // returned object is dropped.
        forwardFlow(*found);
        break;
    case message_menu::Action::togglePin:
        pinFlow(*found);
        break;
    case message_menu::Action::edit:
        editFlow(*found);
        break;
    case message_menu::Action::remove:
        removeFlow(*found);
        break;
    }
}

void MessageActions::togglePin(const QString &messageId)
{
    // Unlike trigger, this does not consult the menu; it is enough that the message is found.
    if (const auto found = lookUp(messageId))
        pinFlow(*found);
}

void MessageActions::openLink(const QString &url)
{
    // The order matters: an address that fails the check never reaches the opener. A refused
    // address, an empty opener and a failed opening all end in the same toast.
    if (!safe_url::isOpenable(url) || !urlOpener || !urlOpener(QUrl(url, QUrl::TolerantMode)))
        fail(safe_url::kCannotOpenLink);
}

// --- The flows

QCoro::Task<> MessageActions::removeFlow(MessageDto message)
{
    // Taken before the first wait, while this object is known to exist.
    const Screen screen(this);
    if (!screen || !m_dialogs)
        co_return;
    const bool confirmed =
        co_await showAppConfirm(*m_dialogs, kDeleteTitle, kDeleteMessage, kDeleteLabel, true);
    // After a wait this object may be gone, so no member may be used until `screen` has been
    // tested.
    if (!confirmed || !screen)
        co_return;
    // Gone meanwhile (a reload dropped it): nothing left to delete.
    const auto current = lookUp(message.id);
    if (!current)
        co_return;
    // Passes the message as just looked up, not the copy from before the dialog.
    const bool ok = co_await screen.chat()->actions()->remove(*current);
    // A failure is reported only while the screen is there, since fail reads a member of this
    // object.
    if (!ok && screen)
        fail(ChatActions::kDeleteFailed);
}

QCoro::Task<> MessageActions::editFlow(MessageDto message)
{
    const Screen screen(this);
    if (!screen || !m_dialogs)
        co_return;
    const std::optional<QString> typed = co_await showTextInputDialog(
        *m_dialogs, message.content, kEditTitle, kEditMaxLines, int(kMaxMessageLength), kEditTooLong);
    if (!typed || !screen)
        co_return;
    const auto current = lookUp(message.id);
    if (!current)
        co_return;
    // Nothing to send for blank text, or for the same text with spaces added
    // around it.
    const QString trimmed = typed->trimmed();
    // With "hi" as the content, " hi " trims to the same text and sends nothing, while "hi!" goes
    // on.
    if (trimmed.isEmpty() || trimmed == current->content)
        co_return;
    // The text is passed on as typed; the trimmed form serves only the test above.
    const bool ok = co_await screen.chat()->actions()->edit(*current, *typed);
    if (!ok && screen)
        fail(ChatActions::kEditFailed);
}

QCoro::Task<> MessageActions::pinFlow(MessageDto message)
{
    const Screen screen(this);
    if (!screen)
        co_return;
    // Read before the wait, because the pinned state may have changed by the time a failure has to
    // be worded.
    const bool wasPinned = screen.chat()->state().isPinned(message.id);
    const bool ok = co_await screen.chat()->actions()->pin(message);
    if (!ok && screen)
        fail(wasPinned ? ChatActions::kUnpinFailed : ChatActions::kPinFailed);
}

QCoro::Task<> MessageActions::forwardFlow(MessageDto message)
{
    const Screen screen(this);
    if (!screen || !m_dialogs || !m_conversations)
        co_return;
    // The whole list in its order, not the searched one, less this chat.
    QList<ConversationPtr> targets;
    // Collected before the dialog opens, so a list that changes during the wait does not alter
    // `targets`. Null entries are skipped.
    for (const ConversationPtr &conversation : m_conversations->state().conversations) {
        if (conversation && conversation->id != screen.chat()->conversationId())
            targets.append(conversation);
    }
    const ConversationPtr target = co_await showForwardDialog(*m_dialogs, targets);
    if (!target || !screen)
        co_return;
    const bool ok = co_await screen.chat()->actions()->forwardTo(message, target->id);
    // Tested for both outcomes, as the success toast also reads a member of this object.
    if (!screen)
        co_return;
    if (!ok)
        fail(ChatActions::kForwardFailed);
    else if (m_toast)
        m_toast->show(kForwarded + target->name);
}
