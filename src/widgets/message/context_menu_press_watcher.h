#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include "widgets/app/popup_press.h"

// The closing rules of a ContextMenuRegion's open menu, seen in the window
// before any item under the pointer: a press inside the region closes the
// menu unless its buttons are exactly the secondary one (a second right click
// moves the menu instead), and a press outside the region closes it too. A
// press on the menu itself is left to the menu. No press is swallowed: the
// click that closes the menu also reaches what it landed on.
class ContextMenuPressWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Watches only while true (bind it to the menu's `visible`).
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // The menu (a Popup: its contentItem's parent is what it covers) and the
    // region it belongs to.
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)
    Q_PROPERTY(QQuickItem *region READ region WRITE setRegion NOTIFY regionChanged)

public:
    explicit ContextMenuPressWatcher(QObject *parent = nullptr)
        : QObject(parent)
        , m_tap(this)
    { }

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QObject *popup() const { return m_popup; }
    void setPopup(QObject *popup);
    QQuickItem *region() const { return m_region; }
    void setRegion(QQuickItem *region);

Q_SIGNALS:
    void activeChanged();
    void popupChanged();
    void regionChanged();
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rewatch();

    bool m_active = false;
    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_region;
    popup_press::WindowTap m_tap;
};
