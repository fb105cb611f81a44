#pragma once

#include "platform/notifier.h"
#include "platform/preferences.h"
#include "platform/taskbar.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>
#include <optional>

// The one place that talks to the native main window, the taskbar and the
// desktop notification centre: restores and records the window's bounds and
// maximised state, shows the unread total in the title and as a taskbar badge,
// flashes, notifies and brings the window to the front.
class DesktopWindow : public QObject
{
    Q_OBJECT
public:
    struct Facilities
    {
        std::shared_ptr<Preferences> preferences;
        Taskbar *taskbar = nullptr;
        Notifier *notifier = nullptr;
        // The displays' work areas; the real screens when empty.
        QList<QRectF> workAreas;
    };

    static inline const QString kBoundsKey = QStringLiteral("window_bounds");
    static inline const QString kMaximizedKey = QStringLiteral("window_maximized");
    static inline const QString kTitle = QStringLiteral("VESK Chat");
    static constexpr QSize kDefaultSize {1280, 800};
    static constexpr QSize kMinimumSize {960, 600};

    // Restores the saved bounds and state onto `window`, shows and focuses it,
    // and starts recording its moves, resizes and maximised state. The result
    // belongs to `window`.
    static DesktopWindow *init(QWindow *window, Facilities facilities);
    // The one init() attached to `window`, or null.
    static DesktopWindow *of(const QWindow *window);

    void showUnreadCount(int count);
    void showNotification(const QString &title, const QString &body, std::function<void()> onClick);
    void flashTaskbar();
    bool isFocused() const;
    void bringToFront();

    // A usable saved rectangle: four numbers that overlap some work area.
    static std::optional<QRectF> readBounds(const Preferences &preferences, const QList<QRectF> &workAreas);
    static QString formatBounds(const QRectF &bounds);
    static QString titleFor(int count);
    static QString overlayDescription(int count);
    static QList<QRectF> screenWorkAreas();

    // Qt reports every step of a move or resize, not its end: the bounds are
    // written once the geometry has been still for this long.
    std::chrono::milliseconds settleDelay {250};

private:
    DesktopWindow(QWindow *window, Facilities facilities);
    void restore();
    void saveBounds();
    void onWindowStateChanged(Qt::WindowState state);

    QPointer<QWindow> m_window;
    Facilities m_facilities;
    QTimer m_settle;
    Qt::WindowState m_lastState = Qt::WindowNoState;
    QHash<QString, std::function<void()>> m_clickActions;
    quint64 m_nextNotification = 0;
};
