import QtQuick
import VeskChat

// The home as it opens: the conversation list, unread messages on the rail,
// no conversation open.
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
                { id: "c1", name: "Phòng Kế hoạch", group: true, unread: 3, last: "Họp lúc 9 giờ nhé" },
                { id: "c2", name: "Trần Thu Hà", group: false, unread: 0, last: "Cảm ơn chị" },
                { id: "c3", name: "Nhóm Mai Vàng", group: true, unread: 120, last: "Đã gửi tệp báo cáo.pdf" },
                { id: "c4", name: "Lê Văn Nam", group: false, unread: 0, last: "Ok" }
            ])
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
