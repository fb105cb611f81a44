// snapshot: server demo 1000x1680
import QtQuick
import VeskChat
import "chat_history.js" as History

// The whole home signed in as the demo account against the reference server:
// the conversation list, and a group open with three days of history (date
// separators "dd/MM/yyyy", "Hôm qua" and "Hôm nay"), replies, reactions, a
// pinned file and a picture.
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
    // The same chat the pane shows: the picture is taken once it is loaded.
    ChatHandle { id: handle; registry: App.chats; conversationId: home.active ? scene.groupId : "" }
    Timer {
        interval: 50
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: { stop(); Preview.capture() }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
