/*
 * Tracks whether the last input was a key or a pointer press by filtering the events of the whole
 * application. Every relevant event goes through eventFilter() to setShown(), which signals only
 * real changes.
 */
#include "widgets/app/keyboard_focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    // The application object must exist by now, or no filter is installed and the state stays
    // false.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

KeyboardFocus::~KeyboardFocus()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool KeyboardFocus::menuKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is dropped before the exact match: Shift+F10 with it still counts,
    // Ctrl+Shift+F10 does not.
    const auto mods = modifiers & ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (key == Qt::Key_F10 && mods == Qt::ShiftModifier);
}

bool KeyboardFocus::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // A modifier alone (Ctrl held before a click) says nothing yet.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta)
            setShown(true);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        setShown(false);
        break;
    default:
        break;
    }
    // The base class returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

void KeyboardFocus::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}
