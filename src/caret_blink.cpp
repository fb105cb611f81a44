/*
 * Swaps the application's cursor flash time between the platform's value and 0. The constructor
 * starts a one-shot timer; input seen by the application-wide event filter restarts it, and its
 * expiry calls rest(), which stores the current flash time before setting 0. wake() puts the
 * stored value back, on the next input or on destruction.
 */
#include "caret_blink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

CaretBlinkTimeout::CaretBlinkTimeout(std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeout);
    connect(&m_timer, &QTimer::timeout, this, &CaretBlinkTimeout::rest);
    qApp->installEventFilter(this);
    m_timer.start();
}

CaretBlinkTimeout::~CaretBlinkTimeout()
{
    // The flash time belongs to the whole application and would otherwise stay 0 after this object
    // is gone.
    wake();
}

bool CaretBlinkTimeout::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::FocusIn:
        wake();
        // Restarting begins the full wait again: with 5000 ms, a key press at 4000 ms moves the
        // stop to 9000 ms.
        m_timer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::wake()
{
    if (!m_resting)
        return;
    m_resting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

void CaretBlinkTimeout::rest()
{
    if (m_resting || m_flashTime <= 0)
        return;
    // The platform's setting may have changed since: it is what waking gives back.
    m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_flashTime <= 0)
        return;
    m_resting = true;
    // A flash time of 0 is a cursor that does not blink.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
