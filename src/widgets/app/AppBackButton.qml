import QtQuick
import QtQuick.Controls
import VeskChat

// 36 by 36 back button; `light` for use on a coloured bar.
AbstractButton {
    id: control
    property bool light: false
    implicitWidth: 36
    implicitHeight: 36
    Accessible.name: "Quay lại"
    contentItem: AppIcon { name: "arrow_back"; size: 20; color: control.light ? "white" : AppTheme.darkBlue }
    background: Rectangle {
        radius: 9
        color: control.light ? Qt.rgba(1, 1, 1, 0.15) : AppTheme.lightBlue
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
