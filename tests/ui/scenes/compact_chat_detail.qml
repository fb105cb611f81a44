// snapshot: server demo
import QtQuick
import QtQuick.Controls
import VeskChat
import "chat_history.js" as History

// The details screen pushed from the compact chat's "i" button: "CHI TIẾT"
// with the back button over the group's information.
Item {
    id: scene

    property string groupId
    property bool opened: false

    Component.onCompleted: {
        scene.groupId = History.seedDesignGroup(Preview)
        Preview.signInAs("demo", "Demo@123")
    }
    Connections {
        target: Preview
        function onSignedIn() { stack.push(chatPage, { routeArguments: { conversation: scene.groupId } }) }
    }
    Component { id: chatPage; ChatPage {} }
    ChatHandle { id: handle; registry: App.chats; conversationId: stack.depth > 0 ? scene.groupId : "" }
    Timer {
        interval: 400
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            if (!scene.opened) {
                (stack.currentItem as ChatPage).openDetails()
                scene.opened = true
            } else if (!stack.busy) {
                stop()
                Preview.capture()
            }
        }
    }
    StackView { id: stack; anchors.fill: parent }
}
