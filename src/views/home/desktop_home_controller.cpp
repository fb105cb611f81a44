#include "views/home/desktop_home_controller.h"

#include "desktop_window.h"
#include "utils/text_formatters.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "viewmodels/selected_conversation_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/app/dialog_service.h"
#include "widgets/dialogs/change_avatar_request.h"

DesktopHomeController::DesktopHomeController(QObject *parent)
    : QObject(parent)
{ }

ConversationListVM *DesktopHomeController::conversations() const
{
    return m_conversations;
}

CurrentUserVM *DesktopHomeController::currentUser() const
{
    return m_currentUser;
}

SelectedConversationVM *DesktopHomeController::selection() const
{
    return m_selection;
}

DesktopHomeController::~DesktopHomeController()
{
    for (const auto &link : std::as_const(m_follow))
        disconnect(link);
    // Leaving the home (a sign-out): the window drops the unread total.
    if (m_started) {
        if (DesktopWindow *window = desktopWindow())
            window->showUnreadCount(0);
    }
}

void DesktopHomeController::setConversations(ConversationListVM *conversations)
{
    if (m_conversations == conversations)
        return;
    m_conversations = conversations;
    followOpenConversation();
    Q_EMIT collaboratorsChanged();
    Q_EMIT unreadChanged();
}

void DesktopHomeController::setSelection(SelectedConversationVM *selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    followOpenConversation();
    Q_EMIT collaboratorsChanged();
}

void DesktopHomeController::setCurrentUser(CurrentUserVM *user)
{
    if (m_currentUser == user)
        return;
    m_currentUser = user;
    Q_EMIT collaboratorsChanged();
}

void DesktopHomeController::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
    if (m_started)
        scheduleFirstFrameWork();
}

void DesktopHomeController::setSelectedDestination(int destination)
{
    if (destination < 0 || destination > 2 || destination == m_destination)
        return;
    m_destination = destination;
    Q_EMIT selectedDestinationChanged();
}

void DesktopHomeController::setInfoOpen(bool open)
{
    if (open == m_infoOpen)
        return;
    const bool wasShown = infoPanelShown();
    m_infoOpen = open;
    Q_EMIT infoOpenChanged();
    if (wasShown != infoPanelShown())
        Q_EMIT infoPanelShownChanged();
}

int DesktopHomeController::totalUnread() const
{
    return m_conversations ? m_conversations->totalUnread() : 0;
}

QString DesktopHomeController::unreadBadge() const
{
    return text_formatters::unreadBadgeText(totalUnread());
}

QString DesktopHomeController::displayName() const
{
    return m_currentUser ? m_currentUser->displayName() : QString();
}

void DesktopHomeController::componentComplete()
{
    m_started = true;
    scheduleFirstFrameWork();
}

void DesktopHomeController::scheduleFirstFrameWork()
{
    m_firstFrame.schedule(m_window, this, [this] {
        if (DesktopWindow *window = desktopWindow())
            window->showUnreadCount(totalUnread());
    });
}

void DesktopHomeController::followOpenConversation()
{
    for (const auto &link : std::as_const(m_follow))
        disconnect(link);
    m_follow.clear();
    const auto recompute = [this] {
        const bool wasShown = infoPanelShown();
        QString id, name;
        const std::optional<QString> selected = m_selection ? m_selection->value() : std::nullopt;
        if (selected && m_conversations) {
            if (const ConversationPtr conversation = m_conversations->find(*selected)) {
                id = conversation->id;
                name = conversation->name;
            }
        }
        if (id != m_openId) {
            m_openId = id;
            Q_EMIT openConversationChanged();
        }
        if (name != m_openName) {
            m_openName = name;
            Q_EMIT openConversationNameChanged();
        }
        if (wasShown != infoPanelShown())
            Q_EMIT infoPanelShownChanged();
    };
    if (m_selection)
        m_follow << connect(m_selection, &SelectedConversationVM::changed, this, recompute);
    if (m_conversations) {
        m_follow << connect(m_conversations, &ConversationListVM::stateChanged, this, recompute);
        m_follow << connect(m_conversations, &ConversationListVM::totalUnreadChanged, this,
            &DesktopHomeController::onUnreadChanged);
    }
    recompute();
}

void DesktopHomeController::onUnreadChanged()
{
    Q_EMIT unreadChanged();
    // Before the first frame the start-up work shows the total.
    if (!m_firstFrame.done())
        return;
    if (DesktopWindow *window = desktopWindow())
        window->showUnreadCount(totalUnread());
}

DesktopWindow *DesktopHomeController::desktopWindow() const
{
    if (!m_desktopWindow)
        m_desktopWindow = DesktopWindow::of(m_window);
    return m_desktopWindow;
}

void DesktopHomeController::openConversation(const QString &conversationId)
{
    if (!m_selection || conversationId.isEmpty())
        return;
    m_selection->setConversationId(conversationId);
    setSelectedDestination(0);
}

void DesktopHomeController::closeConversation()
{
    if (m_selection)
        m_selection->clear();
    setInfoOpen(false);
}

void DesktopHomeController::changeAvatar()
{
    if (m_currentUser && m_dialogs && m_toast)
        change_avatar::run(this, m_currentUser, m_dialogs, m_toast);
}
