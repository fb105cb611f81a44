#include "widgets/app/outside_press_watcher.h"

#include <QMouseEvent>
#include <QQuickWindow>

void OutsidePressWatcher::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    rewatch();
    Q_EMIT activeChanged();
}

void OutsidePressWatcher::setPopup(QObject *popup)
{
    if (popup == m_popup)
        return;
    m_popup = popup;
    rewatch();
    Q_EMIT popupChanged();
}

void OutsidePressWatcher::setAnchor(QQuickItem *anchor)
{
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    rewatch();
    Q_EMIT anchorChanged();
}

QQuickItem *OutsidePressWatcher::popupItem() const
{
    if (!m_popup)
        return nullptr;
    auto *content = m_popup->property("contentItem").value<QQuickItem *>();
    return content ? content->parentItem() : nullptr;
}

void OutsidePressWatcher::rewatch()
{
    QQuickWindow *window = nullptr;
    if (m_active) {
        QQuickItem *item = popupItem();
        window = item ? item->window() : m_anchor ? m_anchor->window() : nullptr;
    } else if (m_swallowRelease) {
        return; // the press that closed the pop-over still waits for its release
    }
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_swallowRelease = false;
    if (m_window)
        m_window->installEventFilter(this);
}

bool OutsidePressWatcher::hits(QQuickItem *item, const QPointF &scenePos)
{
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePos));
}

bool OutsidePressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::MouseButtonRelease && m_swallowRelease) {
        m_swallowRelease = false;
        rewatch(); // lets go of the window if the pop-over has closed meanwhile
        return true;
    }
    if (!m_active ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const QPointF pos = static_cast<QMouseEvent *>(event)->scenePosition();
    if (hits(popupItem(), pos))
        return false;
    // Set before reporting: closing the pop-over deactivates this watcher,
    // which must still see the release.
    const bool onAnchor = hits(m_anchor, pos);
    m_swallowRelease = onAnchor;
    Q_EMIT outsidePressed();
    return onAnchor;
}
