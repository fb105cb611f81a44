// snapshot: server demo
import QtQuick
import VeskChat
import "chat_history.js" as History

// The open group searched for "họp" with Ctrl+F: the search bar in the
// header, the counter on the second of five matches, that match highlighted
// and scrolled to.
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
        function onSignedIn() {
            App.selectedConversation.conversationId = scene.groupId
            home.active = true
        }
    }
    ChatHandle { id: handle; registry: App.chats; conversationId: home.active ? scene.groupId : "" }
    // Loaded, then Ctrl+F and the query, then three steps to older matches.
    Timer {
        interval: 100
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            const search = handle.chat.search
            if (scene.step === 0) {
                Preview.keyClick(Qt.Key_F, Qt.ControlModifier)
                Preview.typeInto("searchField", "họp")
                scene.step = 1
            } else if (scene.step === 1 && search.searchTotal > 0) {
                search.searchPrevious()
                search.searchPrevious()
                search.searchPrevious()
                scene.step = 2
                stop()
                Preview.capture()
            }
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
