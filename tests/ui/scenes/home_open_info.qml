import QtQuick
import VeskChat

// A conversation open in the chat area, its row highlighted, and the
// information column shown.
Item {
    Component.onCompleted: {
        // The list pane's own first load fails at once; the list seeded
        // after it is what the pane shows.
        Preview.seedHome("Minh Anh", [])
        Preview.refuseConnections()
        home.active = true
    }
    Timer {
        running: true; interval: 300
        onTriggered: {
            Preview.listenAgain()
            Preview.seedHome("Minh Anh", [
                { id: "c1", name: "Phòng Kế hoạch", group: true, unread: 0, last: "Họp lúc 9 giờ nhé" },
                { id: "c2", name: "Trần Thu Hà", group: false, unread: 5, last: "Cảm ơn chị" }
            ])
            App.selectedConversation.conversationId = "c1"
            home.item.controller.infoOpen = true
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
