#include "views/home/desktop_home_controller.h"

#include "app_context.h"
#include "desktop_launch.h"
#include "desktop_window.h"
#include "models/conversation_dto.h"
#include "models/message_dto.h"
#include "services/signalr_service.h"
#include "session.h"
#include "utils/alive_guard.h"
#include "utils/text_formatters.h"
#include "viewmodels/conversation_list_vm.h"
#include "viewmodels/current_user_vm.h"
#include "widgets/app/app_toast.h"
#include "widgets/dialogs/change_avatar_request.h"

#include <QCoroSignal>
#include <utility>

using namespace Qt::Literals::StringLiterals;

DesktopHomeController::DesktopHomeController(QObject *parent)
    : QObject(parent)
{ }

DesktopHomeController::~DesktopHomeController()
{
    disconnect(m_firstFrame);
    for (const auto &link : std::as_const(m_follow))
        disconnect(link);
    if (!m_started)
        return;
    // Leaving the home (a sign-out): no more notifications or open requests
    // for this screen, and the window drops the unread total.
    disconnect(m_messageSubscription);
    disconnect(m_requestSubscription);
    if (DesktopWindow *window = desktopWindow())
        window->showUnreadCount(0);
}

void DesktopHomeController::setApp(AppContext *app)
{
    if (m_app == app)
        return;
    m_app = app;
    followOpenConversation();
    Q_EMIT appChanged();
    Q_EMIT unreadChanged();
    if (m_complete)
        start();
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

QString DesktopHomeController::unreadBadge() const
{
    return text_formatters::unreadBadgeText(m_app ? m_app->conversations()->totalUnread() : 0);
}

QString DesktopHomeController::displayName() const
{
    return m_app ? m_app->session().displayName : QString();
}

void DesktopHomeController::componentComplete()
{
    m_complete = true;
    start();
}

void DesktopHomeController::start()
{
    if (m_started || !m_app)
        return;
    m_started = true;
    m_messageSubscription = connect(
        &m_app->hub(), &SignalRService::onMessageReceived, this, &DesktopHomeController::notifyNewMessage);
    m_requestSubscription = connect(m_app->launch(), &DesktopLaunch::openConversationRequested, this,
        &DesktopHomeController::openRequestedConversation);
    scheduleFirstFrameWork();
}

void DesktopHomeController::scheduleFirstFrameWork()
{
    // The page learns its window only once it is placed in one.
    if (m_firstFrameDone || !m_window || m_firstFrame)
        return;
    // frameSwapped may come from the render thread; the context object makes
    // the call run here.
    m_firstFrame = connect(m_window, &QQuickWindow::frameSwapped, this, [this] {
        disconnect(m_firstFrame);
        if (m_firstFrameDone || !m_app)
            return;
        m_firstFrameDone = true;
        if (DesktopWindow *window = desktopWindow())
            window->showUnreadCount(m_app->conversations()->totalUnread());
        // A conversation the launch that started the process asked for.
        openRequestedConversation();
    });
    m_window->update();
}

void DesktopHomeController::followOpenConversation()
{
    for (const auto &link : std::as_const(m_follow))
        disconnect(link);
    m_follow.clear();
    const auto recompute = [this] {
        const bool wasShown = infoPanelShown();
        QString id, name;
        if (m_app) {
            const std::optional<QString> selected = m_app->selectedConversation()->value();
            if (selected) {
                if (const ConversationPtr conversation = m_app->conversations()->find(*selected)) {
                    id = conversation->id;
                    name = conversation->name;
                }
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
    if (m_app) {
        m_follow << connect(m_app->selectedConversation(), &SelectedConversationVM::changed, this, recompute);
        m_follow << connect(m_app->conversations(), &ConversationListVM::stateChanged, this, recompute);
        m_follow << connect(m_app->conversations(), &ConversationListVM::totalUnreadChanged, this,
            &DesktopHomeController::onUnreadChanged);
    }
    recompute();
}

void DesktopHomeController::onUnreadChanged()
{
    Q_EMIT unreadChanged();
    // Before the first frame the start-up work shows the total.
    if (!m_firstFrameDone || !m_app)
        return;
    if (DesktopWindow *window = desktopWindow())
        window->showUnreadCount(m_app->conversations()->totalUnread());
}

DesktopWindow *DesktopHomeController::desktopWindow() const
{
    if (!m_desktopWindow && m_window)
        m_desktopWindow = m_window->findChild<DesktopWindow *>(QString(), Qt::FindDirectChildrenOnly);
    return m_desktopWindow;
}

void DesktopHomeController::openConversation(const QString &conversationId)
{
    if (!m_app || conversationId.isEmpty())
        return;
    m_app->selectedConversation()->setConversationId(conversationId);
    setSelectedDestination(0);
}

void DesktopHomeController::closeConversation()
{
    if (m_app)
        m_app->selectedConversation()->clear();
    setInfoOpen(false);
}

void DesktopHomeController::openRequestedConversation()
{
    serveRequest();
}

QCoro::Task<> DesktopHomeController::serveRequest()
{
    const AliveGuard alive(this);
    if (!m_app)
        co_return;
    const std::optional<QString> id = std::exchange(m_app->launch()->pendingConversationId, std::nullopt);
    if (!id)
        co_return;
    if (DesktopWindow *window = desktopWindow())
        window->bringToFront();
    QPointer<ConversationListVM> list = m_app->conversations();
    // At start-up the list's first load is usually still on its way: its
    // answer is waited for rather than asked for a second time, which would
    // only hold up the conversation's own page behind it at the server.
    while (!list->find(*id) && list->isLoading() && list->isSyncing()) {
        co_await qCoro(list.data(), &ConversationListVM::stateChanged, std::chrono::seconds(5));
        if (!alive || !m_app || !list)
            co_return;
    }
    if (!list->find(*id)) {
        try {
            co_await list->loadConversations(true);
        } catch (const std::exception &) {
            // A failed silent reload is as good as a list without it.
        }
        if (!alive || !m_app || !list)
            co_return;
    }
    if (!list->find(*id)) {
        m_app->toast().show(kNotFound, true);
        co_return;
    }
    list->markRead(*id);
    openConversation(*id);
}

void DesktopHomeController::notifyNewMessage(const MessageDto &message)
{
    if (!m_app)
        return;
    // The user's own messages, from any device, never notify.
    if (message.senderId == m_app->session().userId)
        return;
    if (message.type == MessageType::system)
        return;
    DesktopWindow *window = desktopWindow();
    if (!window || window->isFocused())
        return;
    window->flashTaskbar();
    const ConversationPtr conversation = m_app->conversations()->find(message.conversationId);
    QPointer<DesktopLaunch> launch = m_app->launch();
    window->showNotification(notificationTitle(message, conversation.get()), notificationBody(message),
        [launch, id = message.conversationId] {
            if (launch)
                launch->requestOpenConversation(id);
        });
}

QString DesktopHomeController::notificationTitle(
    const MessageDto &message, const ConversationDto *conversation)
{
    if (conversation && conversation->type == ConversationType::group)
        return conversation->name + u" · "_s + message.senderName;
    return message.senderName;
}

QString DesktopHomeController::notificationBody(const MessageDto &message)
{
    if (message.attachments.isEmpty())
        return message.content;
    if (message.imageUrl)
        return kImageBody;
    return kFilePrefix + message.attachments.constFirst().fileName;
}

void DesktopHomeController::changeAvatar()
{
    if (m_app)
        change_avatar::run(this, m_app->currentUser(), m_app->dialogs(), &m_app->toast());
}
