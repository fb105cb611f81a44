import QtQuick
import QtQuick.Controls
import VeskChat

// A small round icon button of the information panel, with its tooltip.
ToolButton {
    id: button
    property string iconName
    property string tip
    property color tint: AppTheme.secondaryText

    implicitWidth: 30
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip }
    Accessible.name: tip
    contentItem: AppIcon {
        name: button.iconName
        size: 18
        color: button.tint
    }
    background: Rectangle {
        radius: width / 2
        color: button.hovered ? AppTheme.surfaceHighest : "transparent"
    }
}
