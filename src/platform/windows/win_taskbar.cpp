/*
 * Keeps one TaskbarButton per native window and forwards badge and flash requests to it. The first
 * request for a window creates its entry; from then on the event filter passes that window's
 * taskbar and DPI messages to the same object. Requests with a null window do nothing.
 */
#include "platform/windows/win_taskbar.h"

#include "logging.h"
#include "platform/windows/core/taskbar_button.h"

#include <QCoreApplication>
#include <QWindow>

WinTaskbar::WinTaskbar()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

WinTaskbar::~WinTaskbar()
{
    // The application object may already be gone at shutdown, and then there is no filter list to
    // leave.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

wincore::TaskbarButton *WinTaskbar::button(QWindow *window)
{
    if (!window)
        return nullptr;
    // winId() creates the native window if there is none yet, so the key is a real HWND.
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    auto &slot = m_buttons[hwnd];
    if (!slot)
        slot = std::make_unique<wincore::TaskbarButton>(hwnd);
    return slot.get();
}

void WinTaskbar::setOverlay(QWindow *window, const QString &iconPath, const QString &description, int)
{
    if (auto *b = button(window)) {
        const HRESULT result = b->setOverlay(iconPath.toStdWString(), description.toStdWString());
        // Kept by the core: applied when Explorer announces the button.
        if (FAILED(result))
            qCWarning(lcChat) << "Taskbar badge not shown yet, HRESULT" << Qt::hex << quint32(result);
    }
}

void WinTaskbar::clearOverlay(QWindow *window)
{
    if (auto *b = button(window)) {
        const HRESULT result = b->clearOverlay();
        // Unsigned, so the code reads as documented: E_FAIL prints as 80004005, not -7fffbffb.
        if (FAILED(result))
            qCWarning(lcChat) << "Taskbar badge not removed, HRESULT" << Qt::hex << quint32(result);
    }
}

void WinTaskbar::flash(QWindow *window)
{
    if (auto *b = button(window))
        b->flash();
}

bool WinTaskbar::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const auto *msg = static_cast<const MSG *>(message);
    // A lookup with find() adds no entry for windows that never asked for a badge or flash.
    const auto found = m_buttons.find(msg->hwnd);
    if (found == m_buttons.end())
        return false;
    if (msg->message == wincore::TaskbarButton::buttonCreatedMessage())
        found->second->buttonCreated();
    else if (msg->message == WM_DPICHANGED)
        found->second->dpiChanged();
    return false; // Qt handles the message as usual
}
