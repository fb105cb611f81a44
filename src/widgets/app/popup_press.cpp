/*
 * Finds the item a popup covers, tests presses against items, and moves one event filter from
 * window to window.
 */
#include "widgets/app/popup_press.h"

#include <QQuickItem>

namespace popup_press {

QQuickItem *coverItem(QObject *popup)
{
    if (!popup)
        return nullptr;
    auto *content = popup->property("contentItem").value<QQuickItem *>();
    return content ? content->parentItem() : nullptr;
}

bool hits(QQuickItem *item, const QPointF &scenePos)
{
    // contains() expects the item's own coordinates, hence the mapping.
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePos));
}

bool WindowTap::watch(QWindow *window)
{
    if (window == m_window)
        return false;
    // A window destroyed in the meantime reads as null through the QPointer and is skipped.
    if (m_window)
        m_window->removeEventFilter(m_filter);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(m_filter);
    return true;
}

} // namespace popup_press
