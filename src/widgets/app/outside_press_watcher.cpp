/*
 * Filters the events of the window holding an open pop-over, reporting presses outside it and
 * sometimes consuming them. The setters call rewatch(), which picks the window, and eventFilter()
 * judges each press there. In Toggles mode m_swallowRelease links an anchor press to its release,
 * keeping the filter installed even when the report closes the pop-over in between.
 */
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

void OutsidePressWatcher::rewatch()
{
    QQuickWindow *window = nullptr;
    if (m_active) {
        QQuickItem *item = popup_press::coverItem(m_popup);
        window = item ? item->window() : m_anchor ? m_anchor->window() : nullptr;
    } else if (m_swallowRelease) {
        return; // the press that closed the pop-over still waits for its release
    }
    // watch() returns false for an unchanged window, so a pending release survives a rewatch
    // there; on another window it would never arrive.
    if (m_tap.watch(window))
        m_swallowRelease = false;
}

bool OutsidePressWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_tap.isWatching(watched))
        return false;
    if (event->type() == QEvent::MouseButtonRelease && m_swallowRelease) {
        m_swallowRelease = false;
        // The flag must be cleared first, or rewatch() would return early while inactive and leave
        // the filter installed.
        rewatch(); // lets go of the window if the pop-over has closed meanwhile
        return true;
    }
    if (!m_active ||
        (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF pos = mouse->scenePosition();
    if (popup_press::hits(popup_press::coverItem(m_popup), pos))
        return false;
    const bool onAnchor = popup_press::hits(m_anchor, pos);
    if (m_anchorPress == AnchorPress::MovesMenu) {
        // buttons() holds every button down, so right pressed while left is held also reports.
        if (!onAnchor || mouse->buttons() != Qt::RightButton)
            Q_EMIT outsidePressed();
        return false;
    }
    // Set before reporting: closing the pop-over deactivates this watcher,
    // which must still see the release.
    m_swallowRelease = onAnchor;
    Q_EMIT outsidePressed();
    return onAnchor;
}
