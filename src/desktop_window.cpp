/*
 * Ties one native window to the preferences, the taskbar and the notifier. init() creates the
 * object as a child of the window, where of() finds it again, and restore() applies the saved
 * geometry, shows the window and only then starts listening for changes. Geometry changes pass
 * through a settle timer to saveBounds(), while the maximised flag is written directly on a state
 * change. Notification clicks come back as a payload string that selects the stored callback.
 */
#include "desktop_window.h"

#include "utils/json_utils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#if defined(Q_OS_WIN)
#include "platform/windows/core/single_instance_channel.h"
#endif

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr qsizetype kMaxClickActions = 100;

QString badgeIconPath()
{
    return QCoreApplication::applicationDirPath() + u"/assets/taskbar_badge.ico"_s;
}
} // namespace

DesktopWindow::DesktopWindow(QWindow *window, Facilities facilities)
    : m_window(window)
    , m_facilities(std::move(facilities))
{
    // Single shot, and restarted by each geometry change, so a drag of many steps ends in one save
    // after the last step.
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &DesktopWindow::saveBounds);
    if (m_facilities.notifier) {
        connect(m_facilities.notifier, &Notifier::activated, this, [this](const QString &payload) {
            // Taking removes the callback, so it runs at most once. An unknown payload gives an
            // empty function, which the test skips.
            if (const auto action = m_clickActions.take(payload))
                action();
        });
    }
}

DesktopWindow *DesktopWindow::of(const QWindow *window)
{
    // init() makes the object a direct child of the window, so deeper children need no search.
    return window ? window->findChild<DesktopWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

DesktopWindow *DesktopWindow::init(QWindow *window, Facilities facilities)
{
    if (facilities.workAreas.isEmpty())
        facilities.workAreas = screenWorkAreas();
    auto *desktopWindow = new DesktopWindow(window, std::move(facilities));
    desktopWindow->setParent(window);
    desktopWindow->restore();
    return desktopWindow;
}

QList<QRectF> DesktopWindow::screenWorkAreas()
{
    QList<QRectF> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << QRectF(screen->availableGeometry());
    return areas;
}

std::optional<QRectF> DesktopWindow::readBounds(
    const Preferences &preferences, const QList<QRectF> &workAreas)
{
    const auto text = preferences.value(kBoundsKey);
    if (!text)
        return std::nullopt;
    const QStringList pieces = text->split(u',');
    if (pieces.size() != 4)
        return std::nullopt;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = pieces[i].trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    // The text holds left, top, width and height, so the far edges are sums: `100,50,1280,800`
    // gives right 1380 and bottom 850. With a work area of 1920 by 1040 at the origin that is
    // usable, while a left of 1920 only touches the edge and is rejected.
    const double left = n[0], top = n[1], right = n[0] + n[2], bottom = n[1] + n[3];
    for (const QRectF &work : workAreas) {
        // Strict on every side: touching an edge is not overlapping. NaN never
        // compares true, so it is never usable.
        if (work.right() > left && right > work.left() && work.bottom() > top && bottom > work.top())
            return QRectF(left, top, n[2], n[3]);
    }
    return std::nullopt;
}

QString DesktopWindow::formatBounds(const QRectF &bounds)
{
    // The order must match what readBounds() expects: left, top, width, height.
    return QStringList {json_utils::numberText(bounds.left()), json_utils::numberText(bounds.top()),
        json_utils::numberText(bounds.width()), json_utils::numberText(bounds.height())}
        .join(u',');
}

QString DesktopWindow::titleFor(int count)
{
    // A count of 3 gives `(3) VESK Chat`; zero or less gives the plain title.
    return count <= 0 ? kTitle : u"(%1) "_s.arg(count) + kTitle;
}

QString DesktopWindow::overlayDescription(int count)
{
    return u"%1 tin nhắn chưa đọc"_s.arg(count);
}

void DesktopWindow::restore()
{
    QWindow *w = m_window;
    const auto saved = readBounds(*m_facilities.preferences, m_facilities.workAreas);

    w->setWindowStates(Qt::WindowNoState);
    const QSize size = saved ? saved->size().toSize() : kDefaultSize;
    // Each dimension is raised on its own: a saved 800 by 700 becomes 960 by 700.
    w->resize(size.expandedTo(kMinimumSize));
    if (!saved) {
        const QRectF area = m_facilities.workAreas.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(kDefaultSize))
                                                             : m_facilities.workAreas.constFirst();
        const QRect frame(QPoint(), w->size());
        // Puts the window's centre on that of the first work area: for 1920 by 1040 at the origin
        // and a 1280 by 800 window, (960, 520) minus (640, 400) gives the position (320, 120).
        w->setPosition((area.center() - QRectF(frame).center()).toPoint());
    }
    w->setMinimumSize(kMinimumSize);
    w->setTitle(kTitle);

    // setPosition() leaves out the window frame, just as the geometry() recorded by saveBounds()
    // does, so the window does not creep by the height of its title bar from one start to the
    // next.
    if (saved)
        w->setPosition(saved->topLeft().toPoint());
    // A missing preference compares unequal, so a first start shows the window unmaximised.
    const bool maximized = m_facilities.preferences->value(kMaximizedKey) == u"true"_s;
    if (maximized)
        w->showMaximized();
    else
        w->show();
    w->requestActivate();

    m_lastState = w->windowState();
    // Connected after the calls above, so that applying the saved size and position does not
    // itself start a save. The overload without arguments is chosen because start(int) would take
    // the new coordinate as the interval.
    connect(w, &QWindow::xChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(w, &QWindow::yChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(w, &QWindow::widthChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(w, &QWindow::heightChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(w, &QWindow::windowStateChanged, this, &DesktopWindow::onWindowStateChanged);
    m_settle.setInterval(settleDelay);
    // A move that has not settled when the app quits still counts.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_settle.isActive()) {
            m_settle.stop();
            saveBounds();
        }
    });
}

void DesktopWindow::saveBounds()
{
    // The pointer turns null when the window is destroyed, which can precede a late timer or quit
    // handler.
    if (!m_window ||
        (m_window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return; // the saved rectangle keeps describing the restored window
    m_facilities.preferences->setValue(kBoundsKey, formatBounds(QRectF(m_window->geometry())));
}

void DesktopWindow::onWindowStateChanged(Qt::WindowState state)
{
    const Qt::WindowState previous = m_lastState;
    m_lastState = state;
    // Only entering the maximised state, or going from it straight to normal, changes the
    // preference. Maximised to minimised writes nothing, so an application closed while minimised
    // that way opens maximised next time.
    if (state == Qt::WindowMaximized && previous != Qt::WindowMaximized)
        m_facilities.preferences->setValue(kMaximizedKey, u"true"_s);
    else if (previous == Qt::WindowMaximized && state == Qt::WindowNoState)
        m_facilities.preferences->setValue(kMaximizedKey, u"false"_s);
}

void DesktopWindow::showUnreadCount(int count)
{
    if (!m_window)
        return;
    m_window->setTitle(titleFor(count));
    if (!m_facilities.taskbar)
        return;
    if (count <= 0)
        m_facilities.taskbar->clearOverlay(m_window);
    else
        m_facilities.taskbar->setOverlay(m_window, badgeIconPath(), overlayDescription(count), count);
}

void DesktopWindow::showNotification(const QString &title, const QString &body, std::function<void()> onClick)
{
    if (!m_facilities.notifier)
        return;
    // The counter gives each notification its own payload, starting at "1", so a click finds the
    // callback stored for it.
    const QString payload = QString::number(++m_nextNotification);
    if (onClick) {
        // Old notifications that were never clicked should not pile up.
        if (m_clickActions.size() >= kMaxClickActions)
            m_clickActions.clear();
        // Without a callback nothing is stored, and a click on that notification runs no action.
        m_clickActions.insert(payload, std::move(onClick));
    }
    m_facilities.notifier->show({title, body, payload});
}

void DesktopWindow::flashTaskbar()
{
    if (m_facilities.taskbar && m_window)
        m_facilities.taskbar->flash(m_window);
}

bool DesktopWindow::isFocused() const
{
    return m_window && m_window->isActive();
}

void DesktopWindow::bringToFront()
{
    if (!m_window)
        return;
    // Clears the minimised bit alone, so a maximised flag set beside it survives.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
#if defined(Q_OS_WIN)
    // A background process may take the foreground only with the permission
    // the later launch granted before handing over; Qt's activation alone
    // would only flash the taskbar button.
    wincore::bringToForeground(reinterpret_cast<HWND>(m_window->winId()));
#endif
}
