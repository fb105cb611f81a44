// snapshot: server demo
import QtQuick
import QtQuick.Controls
import VeskChat
import "chat_history.js" as History

// The compact chat searching for "họp": the search bar in the accent bar
// with its counter and arrows, the current match highlighted, and no input
// bar while the search is open.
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
        interval: 200
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            const search = handle.chat.search
            if (scene.step === 0) {
                search.startSearch()
                scene.step = 1
            } else if (scene.step === 1) {
                Preview.typeInto("searchField", "họp")
                scene.step = 2
            } else if (scene.step === 2 && search.searchTotal > 0) {
                search.searchPrevious()
                scene.step = 3
            } else if (scene.step === 3) {
                stop()
                Preview.capture()
            }
        }
    }
    StackView { id: stack; anchors.fill: parent }
}
