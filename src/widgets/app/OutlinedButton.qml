import QtQuick
import QtQuick.Controls
import VeskChat

// Outlined button: at least 88 by 40, radius 10, 1-wide outline border and a
// semi-bold text-coloured label of size 14.
Button {
    id: control

    implicitWidth: Math.max(88, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 40
    leftPadding: 20
    rightPadding: 20
    hoverEnabled: true

    contentItem: Text {
        text: control.text
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: AppTheme.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 10
        color: control.down ? AppTheme.outline : control.hovered ? AppTheme.surfaceHighest : "transparent"
        border.width: 1
        border.color: AppTheme.outline
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
