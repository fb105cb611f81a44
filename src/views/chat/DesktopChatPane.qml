pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskChat

// The open conversation in the home's chat area. For now only its header
// with the conversation's name and the info button; the message list and the
// composer come in here.
Item {
    id: pane
    // Fixed for the pane's life: the home builds a new pane for another id.
    property string conversationId
    signal toggleInfo()

    ChatHandle {
        id: handle
        registry: App.chats
        conversationId: pane.conversationId
    }

    Rectangle {
        id: header
        objectName: "chatPaneHeader"
        width: parent.width
        height: 64
        color: AppTheme.surface
        Text {
            objectName: "chatPaneTitle"
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: infoButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: handle.chat ? handle.chat.conversationName : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 17
            font.bold: true
            color: AppTheme.text
        }
        AbstractButton {
            id: infoButton
            objectName: "chatPaneInfoButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 36
            implicitHeight: 36
            contentItem: AppIcon { name: "info"; size: 22; color: AppTheme.brandBlue }
            background: Rectangle { radius: 18; color: infoButton.hovered ? AppTheme.lightBlue : "transparent" }
            onClicked: pane.toggleInfo()
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.outline }
    }

    Text {
        anchors.centerIn: parent
        text: "Khung trò chuyện đang được hoàn thiện"
        color: AppTheme.hint
        font.pixelSize: 13
    }
}
