import QtQuick
import VeskChat

// The conversation list pane filtered by a search text in upper case.
Rectangle {
    color: AppTheme.windowBackground
    Component.onCompleted: { Preview.refuseConnections(); pane.active = true }
    Loader {
        id: pane
        active: false
        width: 340
        height: parent.height
        sourceComponent: ConversationListPage {}
    }
    function findNamed(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    Timer {
        running: true; interval: 300
        onTriggered: {
            Preview.seedConversationList([
                { id: "c3", name: "Phòng Kế hoạch", group: true, unread: 2, last: "Họp lúc 9 giờ nhé", time: "09:00" },
                { id: "c2", name: "Trần Thị Bình", last: "Cảm ơn chị", time: "19:05" },
                { id: "c1", name: "Kế toán tổng hợp", group: true, last: "Đã gửi bảng lương", time: "16:20" }
            ])
            const field = findNamed(pane.item, "conversationSearch")
            field.text = "KẾ"
        }
    }
}
