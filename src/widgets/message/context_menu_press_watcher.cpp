#include "context_menu_press_watcher.h"

#include <QMouseEvent>
#include <QQuickWindow>

void ContextMenuPressWatcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    rewatch();
    Q_EMIT activeChanged();
}

void ContextMenuPressWatcher::setPopup(QObject *popup)
{
    if (popup == m_popup)
        return;
    m_popup = popup;
    rewatch();
    Q_EMIT popupChanged();
}

void ContextMenuPressWatcher::setRegion(QQuickItem *region)
{
    if (region == m_region)
        return;
    m_region = region;
    rewatch();
    Q_EMIT regionChanged();
}

QQuickItem *ContextMenuPressWatcher::popupItem() const
{
    if (!m_popup)
        return nullptr;
    auto *content = m_popup->property("contentItem").value<QQuickItem *>();
    return content ? content->parentItem() : nullptr;
}

void ContextMenuPressWatcher::rewatch()
{
    QQuickWindow *window = m_active && m_region ? m_region->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool ContextMenuPressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || !m_active ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF pos = mouse->scenePosition();
    const auto hits = [&pos](QQuickItem *item) {
        return item && item->isVisible() && item->contains(item->mapFromScene(pos));
    };
    if (hits(popupItem()))
        return false;
    if (!hits(m_region) || mouse->buttons() != Qt::RightButton)
        Q_EMIT closeRequested();
    return false;
}
