// snapshot: server demo
import QtQuick
import QtQuick.Controls
import VeskChat
import "chat_history.js" as History

// The compact chat screen of the design group at phone size: the accent bar,
// the pinned file, the history with narrow bubbles, and the input bar with
// a reply being written to the newest message.
Item {
    id: scene

    property string groupId
    property bool replied: false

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
        interval: 300
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            if (!scene.replied) {
                const newest = handle.chat.timeline.messageModel.data(handle.chat.timeline.messageModel.index(0, 0), 257)
                scene.replied = true
                if (newest)
                    handle.chat.composer.setReply(newest)
                return
            }
            stop()
            Preview.capture()
        }
    }
    StackView { id: stack; anchors.fill: parent }
}
