#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include "widgets/app/popup_press.h"

// Sees every press in the window of an open pop-over or menu before the
// pop-over and the items under it do. A press on the pop-over itself is left
// to it. A press outside both the pop-over and its anchor reports
// outsidePressed() and goes on to the item under it (one click closes the
// pop-over and presses the button beside it). A press on the anchor depends
// on what the anchor does with a click (`anchorPress`). Where the anchor
// sits in the item tree does not matter.
class OutsidePressWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Watches only while true (bind it to the pop-over's `visible`).
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // The pop-over (a Popup: its contentItem's parent is what it covers on
    // screen) and the item it belongs to.
    Q_PROPERTY(QObject *popup READ popup WRITE setPopup NOTIFY popupChanged)
    Q_PROPERTY(QQuickItem *anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    Q_PROPERTY(AnchorPress anchorPress MEMBER m_anchorPress NOTIFY anchorChanged)

public:
    enum class AnchorPress {
        // The anchor's click opens the pop-over (a button): a press on it
        // reports outsidePressed() and is swallowed with its release, or the
        // anchor would open the pop-over again at once.
        Toggles,
        // The anchor is the region a context menu belongs to: a press with
        // exactly the secondary button leaves the menu to move, any other
        // reports outsidePressed(). Nothing is swallowed.
        MovesMenu,
    };
    Q_ENUM(AnchorPress)

    explicit OutsidePressWatcher(QObject *parent = nullptr)
        : QObject(parent)
        , m_tap(this)
    { }

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QObject *popup() const { return m_popup; }
    void setPopup(QObject *popup);
    QQuickItem *anchor() const { return m_anchor; }
    void setAnchor(QQuickItem *anchor);

Q_SIGNALS:
    void activeChanged();
    void popupChanged();
    void anchorChanged();
    void outsidePressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rewatch();

    bool m_active = false;
    bool m_swallowRelease = false;
    AnchorPress m_anchorPress = AnchorPress::Toggles;
    QPointer<QObject> m_popup;
    QPointer<QQuickItem> m_anchor;
    popup_press::WindowTap m_tap;
};
