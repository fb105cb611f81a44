#pragma once

#include <QPointF>
#include <QPointer>
#include <QWindow>

class QQuickItem;

// What the press watchers of pop-overs and menus share: where a Popup covers
// the screen, whether a press lands on an item, and one window's event filter.
namespace popup_press {

// The item a Popup covers on screen (its contentItem's parent), or null.
QQuickItem *coverItem(QObject *popup);

// Whether the scene position lies on the visible item.
bool hits(QQuickItem *item, const QPointF &scenePos);

// Keeps `filter` installed on at most one window. The window is held as a
// plain QWindow: the filter still sees events from ~QWindow, when the window
// is no longer a QQuickWindow.
class WindowTap
{
public:
    explicit WindowTap(QObject *filter)
        : m_filter(filter)
    { }
    WindowTap(const WindowTap &) = delete;
    WindowTap &operator=(const WindowTap &) = delete;

    // Moves the filter to `window` (null: no window); false when it was there.
    bool watch(QWindow *window);
    bool isWatching(const QObject *watched) const { return watched && watched == m_window; }

private:
    QObject *m_filter;
    QPointer<QWindow> m_window;
};

} // namespace popup_press
