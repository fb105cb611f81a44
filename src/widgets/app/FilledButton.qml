import QtQuick
import QtQuick.Controls
import VeskChat

// Filled button: at least 88 by 40, radius 10, bold label of size 14.
Button {
    id: control
    property color fill: AppTheme.brandBlue

    implicitWidth: Math.max(88, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.bold: true
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 10
        color: control.down ? Qt.darker(control.fill, 1.15) : control.hovered ? Qt.lighter(control.fill, 1.08) : control.fill
        opacity: control.enabled ? 1 : 0.5
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
