import QtQuick
import QtQuick.Controls
import VeskChat

// A round icon button of the composer's input row, with its tooltip.
AbstractButton {
    id: button

    property string iconName
    property color iconColor: AppTheme.secondaryText
    property string tip

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    // Tab reaches it; a click leaves the focus where it was (in the field).
    focusPolicy: Qt.TabFocus
    FocusRing { radius: width / 2 + 2 }
    contentItem: AppIcon { name: button.iconName; size: 22; color: button.iconColor }
    background: Rectangle {
        radius: width / 2
        color: button.hovered ? AppTheme.surfaceHighest : "transparent"
    }
    AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip }
    Accessible.name: tip
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
