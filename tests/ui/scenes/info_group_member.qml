import QtQuick
import VeskChat

// The information column of a group in which the user is an ordinary
// member: the members without any controls, "Rời nhóm" at the end, and no
// media sections (nothing loaded has any).
Item {
    Component.onCompleted: {
        Preview.seedConversation("Minh Anh", "g2", "Nhóm Mai Vàng", true, [
            { id: "u3", name: "Lê Văn Bình", admin: true },
            { id: "u2", name: "Trần Thu Hà", admin: false },
            { id: "me", name: "Minh Anh", admin: false },
            { id: "u5", name: "Đỗ Mai", admin: false }
        ])
        App.selectedConversation.conversationId = "g2"
        home.active = true
        home.item.controller.infoOpen = true
        Preview.setOnline(["u3"])
        Preview.receive("g2", [ { content: "Chào cả nhóm" } ])
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
