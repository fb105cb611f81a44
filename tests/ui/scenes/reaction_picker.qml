import QtQuick
import VeskChat

// A message with its hover strip, the quick-reaction pill open above the
// reaction button.
Rectangle {
    color: AppTheme.windowBackground

    Rectangle {
        id: bubble
        x: 360; y: 300
        width: 280; height: 64
        radius: 14
        color: AppTheme.surface
        border.color: AppTheme.outline
        Text {
            anchors.fill: parent
            anchors.margins: 12
            text: "Chiều nay 3 giờ họp phòng Kế hoạch nhé mọi người"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: AppTheme.text
        }
    }
    Rectangle {
        x: bubble.x + bubble.width + 8
        y: bubble.y + 18
        width: reactions.width + 8
        height: 32
        radius: 16
        color: AppTheme.surface
        border.color: AppTheme.outline
        ReactionPickerButton {
            id: reactions
            anchors.centerIn: parent
        }
    }
    Timer { interval: 100; running: true; onTriggered: reactions.toggle() }
}
