/*
 * Tells a lone back request from a quick second one by comparing clock readings; the clock and the
 * quit action are replaceable functions.
 */
#include "widgets/app/double_back_exit.h"

#include "widgets/app/app_toast.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

DoubleBackExit::DoubleBackExit(QObject *parent)
    : QObject(parent)
    , now([] {
        // A steady clock, so changing the system time cannot stretch or shrink the window.
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    })
    , quit([] { QCoreApplication::quit(); })
{ }

void DoubleBackExit::setWindowMs(int ms)
{
    const std::chrono::microseconds window(qint64(ms) * 1000);
    if (window == m_window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

void DoubleBackExit::setToast(AppToast *toast)
{
    if (m_toast == toast)
        return;
    m_toast = toast;
    Q_EMIT toastChanged();
}

bool DoubleBackExit::backRequested()
{
    const auto t = now();
    // With a 2 s window, requests at 0 s and 1.5 s quit; at 0 s and 2.5 s the second counts as a
    // new first.
    if (m_last && t - *m_last <= m_window) {
        quit();
        return true;
    }
    m_last = t;
    if (m_toast)
        m_toast->show(u"Nhấn back lần nữa để thoát"_s, false, u"logout"_s);
    return false;
}
