import QtQuick
import VeskChat

// The keyboard focus's mark around its parent (or `target`): a ring in the
// brand colour, drawn while the item holds the active focus and the keyboard
// is in use (see KeyboardFocus).
Rectangle {
    property Item target: parent
    // What the ring is for: the row a list made current holds no focus of
    // its own, so a list's row passes its own condition.
    property bool focused: target !== null && target.activeFocus
    objectName: "focusRing"
    anchors.fill: target
    anchors.margins: -2
    z: 100
    visible: focused && KeyboardFocus.shown
    color: "transparent"
    border.width: 2
    border.color: AppTheme.brandBlue
    radius: 8
}
