import QtQuick
import VeskChat

// Files dragged over the chat pane: the overlay over the message area, the
// composer below it.
Rectangle {
    color: AppTheme.windowBackground

    Rectangle {
        id: messages
        width: parent.width
        anchors.top: parent.top
        anchors.bottom: composer.top
        color: AppTheme.windowBackground
        Text {
            x: 20
            y: 20
            text: "Tin nhắn của cuộc trò chuyện"
            color: AppTheme.secondaryText
        }
        DropOverlay { anchors.fill: parent }
    }
    DesktopComposer {
        id: composer
        width: parent.width
        height: implicitHeight
        anchors.bottom: parent.bottom
    }
}
