// snapshot: server demo
import QtQuick
import QtQuick.Controls
import VeskChat
import "chat_history.js" as History

// The compact chat of the design group with the attach button's sheet open
// at the bottom: "Chọn ảnh từ thư viện" and "Chọn file" over the dimmed
// conversation.
Item {
    id: scene

    property string groupId
    property int step: 0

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
            if (scene.step === 0) {
                // A reply an earlier run left in the stored draft is not part of this picture.
                handle.chat.composer.clearReply()
                // The attach button as a tap would press it.
                const attach = Preview.shownItemWhere(null, "attachButton") as AbstractButton
                if (attach)
                    attach.clicked()
                scene.step = 1
            } else if (scene.step === 1 && Preview.shownItemWhere(null, "pickFileRow") !== null) {
                scene.step = 2
            } else if (scene.step === 2) {
                // The sheet has finished sliding in.
                stop()
                Preview.capture()
            }
        }
    }
    StackView { id: stack; anchors.fill: parent }
}
