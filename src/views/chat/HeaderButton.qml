import QtQuick
import QtQuick.Controls
import VeskChat

// A round icon button of a chat header and its search bar, with its tooltip:
// grey on the desktop pane's light header, white (`light`) on the compact
// screen's accent bar.
ToolButton {
    id: button

    property string iconName
    property string tip
    // Drawn on the accent bar: a white icon, a paler one while it cannot act.
    property bool light: false

    implicitWidth: light ? 40 : 36
    implicitHeight: light ? 40 : 36
    hoverEnabled: true
    // Tab reaches it; a click leaves the focus where it was (in the field).
    // While it cannot act (no match to step to yet) Tab passes over it, and
    // a screen reader is told it takes no focus.
    focusPolicy: enabled ? Qt.TabFocus : Qt.NoFocus
    Accessible.focusable: enabled
    FocusRing { radius: width / 2 + 2; border.color: button.light ? "white" : AppTheme.brandBlue }
    AppToolTip { visible: button.hovered && button.tip !== ""; text: button.tip }
    Accessible.name: tip
    opacity: button.light && !button.enabled ? 0.4 : 1
    contentItem: AppIcon {
        name: button.iconName
        size: button.light ? 22 : 20
        color: button.light ? "white" : button.enabled ? AppTheme.secondaryText : AppTheme.hint
    }
    background: Rectangle {
        radius: width / 2
        color: button.light ? (button.pressed || button.hovered ? Qt.rgba(1, 1, 1, 0.15) : "transparent")
                            : (button.hovered && button.enabled ? AppTheme.surfaceHighest : "transparent")
    }
}
