// snapshot: server demo
import QtQuick
import VeskChat
import "chat_history.js" as History

// Two files dragged over the open group: the drop overlay covers the message
// area, the header and the composer stay as they were.
Item {
    id: scene

    property string groupId

    Component.onCompleted: {
        scene.groupId = History.seedDesignGroup(Preview)
        Preview.signInAs("demo", "Demo@123")
    }
    Connections {
        target: Preview
        function onSignedIn() {
            App.selectedConversation.conversationId = scene.groupId
            home.active = true
        }
    }
    ChatHandle { id: handle; registry: App.chats; conversationId: home.active ? scene.groupId : "" }
    Timer {
        interval: 300
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            stop()
            Preview.dragFiles(["photo.jpg", "ke-hoach-giao-dien.csv"], scene.width - 250, scene.height / 2)
            Preview.capture()
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
