import QtQuick
import VeskChat

// A conversation open in the chat area, its row highlighted, and the
// information column shown.
Item {
    Component.onCompleted: {
        Preview.seedHome("Minh Anh", [
            { id: "c1", name: "Phòng Kế hoạch", group: true, unread: 0, last: "Họp lúc 9 giờ nhé" },
            { id: "c2", name: "Trần Thu Hà", group: false, unread: 5, last: "Cảm ơn chị" }
        ])
        App.selectedConversation.conversationId = "c1"
        home.active = true
        home.item.controller.infoOpen = true
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
