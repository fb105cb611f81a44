#include "launch_requests.h"

#include "desktop_launch.h"
#include "desktop_window.h"
#include "utils/alive_guard.h"
#include "viewmodels/conversation_list_vm.h"
#include "widgets/app/app_toast.h"

#include <QCoroSignal>
#include <utility>

LaunchRequests::LaunchRequests(QObject *parent)
    : QObject(parent)
{ }

void LaunchRequests::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
    scheduleFirstFrame();
}

void LaunchRequests::componentComplete()
{
    m_complete = true;
    if (m_launch)
        m_requests =
            connect(m_launch, &DesktopLaunch::openConversationRequested, this, &LaunchRequests::serve);
    scheduleFirstFrame();
}

void LaunchRequests::scheduleFirstFrame()
{
    // A conversation the launch that started the process asked for.
    if (m_complete)
        m_firstFrame.schedule(m_window, this, [this] { serve(); });
}

void LaunchRequests::serve()
{
    run();
}

QCoro::Task<> LaunchRequests::run()
{
    const AliveGuard alive(this);
    if (!m_launch || !m_conversations)
        co_return;
    const std::optional<QString> id = std::exchange(m_launch->pendingConversationId, std::nullopt);
    if (!id)
        co_return;
    if (DesktopWindow *window = DesktopWindow::of(m_window))
        window->bringToFront();
    QPointer<ConversationListVM> list = m_conversations;
    // At start-up the list's first load is usually still on its way: its
    // answer is waited for rather than asked for a second time, which would
    // only hold up the conversation's own page behind it at the server.
    while (!list->find(*id) && list->isLoading() && list->isSyncing()) {
        co_await qCoro(list.data(), &ConversationListVM::stateChanged, std::chrono::seconds(5));
        if (!alive || !list)
            co_return;
    }
    if (!list->find(*id)) {
        try {
            co_await list->loadConversations(true);
        } catch (const std::exception &) {
            // A failed silent reload is as good as a list without it.
        }
        if (!alive || !list)
            co_return;
    }
    if (!list->find(*id)) {
        if (m_toast)
            m_toast->show(kNotFound, true);
        co_return;
    }
    list->markRead(*id);
    Q_EMIT conversationRequested(*id);
}
