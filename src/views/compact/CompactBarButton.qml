import QtQuick
import QtQuick.Controls
import VeskChat

// A white icon button of the compact chat's accent bar.
AbstractButton {
    id: button
    property string iconName
    property string tip
    implicitWidth: 40
    implicitHeight: 40
    // Tab reaches it; a tap leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    FocusRing { radius: width / 2 + 2; border.color: "white" }
    opacity: enabled ? 1 : 0.4
    contentItem: AppIcon { name: button.iconName; size: 22; color: "white" }
    background: Rectangle {
        radius: 20
        color: button.pressed || button.hovered ? Qt.rgba(1, 1, 1, 0.15) : "transparent"
    }
    AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip }
    Accessible.name: tip
}
