/*
 * Observes mouse presses in the region's window and emits closeRequested() when one should end the
 * open menu. Each setter stores its value and calls rewatch(), which picks the window, and
 * eventFilter() judges what arrives.
 */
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

void ContextMenuPressWatcher::rewatch()
{
    // A region that is not in a window gives null here, just as an inactive watcher does.
    m_tap.watch(m_active && m_region ? m_region->window() : nullptr);
}

bool ContextMenuPressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_tap.isWatching(watched) || !m_active ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF pos = mouse->scenePosition();
    if (popup_press::hits(popup_press::coverItem(m_popup), pos))
        return false;
    // buttons() is the whole set held down, so a right press while left is still held closes the
    // menu.
    if (!popup_press::hits(m_region, pos) || mouse->buttons() != Qt::RightButton)
        Q_EMIT closeRequested();
    return false;
}
