import QtQuick
import VeskChat

// The outlined placeholder of a deleted message. Made only for those.
Rectangle {
    id: box
    property MessageBubble bubble
    implicitWidth: Math.min(box.bubble.bubbleMax, deletedLines.implicitWidth + 24)
    implicitHeight: deletedLines.implicitHeight + 16
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: "#CBD5E1"
    Column {
        id: deletedLines
        x: 12
        y: 8
        Text {
            visible: box.bubble.message.showsSenderName
            width: Math.min(implicitWidth, box.bubble.bubbleMax - 24)
            bottomPadding: 2
            text: box.bubble.message.senderName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.bold: true
            color: AppTheme.secondaryText
        }
        Row {
            spacing: 6
            AppIcon { name: "block"; size: 14; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Tin nhắn đã bị xoá"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.italic: true
                color: AppTheme.secondaryText
            }
        }
        Text {
            topPadding: 3
            text: box.bubble.message.timeText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: AppTheme.hint
        }
    }
}
