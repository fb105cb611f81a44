// snapshot: server demo
import QtQuick
import QtQuick.Controls
import VeskChat
import "chat_history.js" as History

// The compact chat with two bubbles held mid-swipe: Bob's newest message
// pulled 40 to the right with the reply hint growing at the left edge, and
// the user's own "Em sẽ có mặt..." pulled 52 to the left with the hint at
// the right edge, nearly full.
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

    function pull(text: string, distance: real): bool {
        let bubble = Preview.shownItemWhere(null, "messageCard", "text", text)
        while (bubble && bubble.objectName !== "swipeableBubble")
            bubble = bubble.parent
        if (!bubble)
            return false
        // As a finger would, a few units at a time.
        for (let moved = 0; Math.abs(moved) < Math.abs(distance); moved += distance / 4)
            (bubble as SwipeableBubble).swipe.dragBy(distance / 4)
        return true
    }
    Timer {
        interval: 300
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            if (scene.step === 0) {
                // A reply an earlier run left in the stored draft is not part of this picture.
                handle.chat.composer.clearReply()
                if (scene.pull("Biên bản họp chị gửi sau bữa trưa", 40)
                        && scene.pull("Em sẽ có mặt, em mang theo máy chiếu", -52))
                    scene.step = 1
            } else {
                stop()
                Preview.capture()
            }
        }
    }
    StackView { id: stack; anchors.fill: parent }
}
