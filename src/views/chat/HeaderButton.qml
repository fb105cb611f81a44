import QtQuick
import QtQuick.Controls
import VeskChat

// A round icon button of the chat header and search bar, with its tooltip.
ToolButton {
    id: button

    property string iconName
    property string tip

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    // Tab reaches it; a click leaves the focus where it was (in the field).
    // While it cannot act (no match to step to yet) Tab passes over it, and
    // a screen reader is told it takes no focus.
    focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
    Accessible.focusable: enabled
    FocusRing { radius: width / 2 + 2 }
    AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip }
    Accessible.name: tip
    contentItem: AppIcon {
        name: button.iconName
        size: 20
        color: button.enabled ? AppTheme.secondaryText : AppTheme.hint
    }
    background: Rectangle {
        radius: width / 2
        color: button.hovered && button.enabled ? AppTheme.surfaceHighest : "transparent"
    }
}
