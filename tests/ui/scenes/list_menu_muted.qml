import QtQuick
import VeskChat

// The menu of a muted card: "Bật thông báo" in place of "Tắt thông báo".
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
    DialogHost {}
    function findWhere(item, test) {
        if (test(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findWhere(item.children[i], test)
            if (found)
                return found
        }
        return null
    }
    Timer {
        running: true; interval: 300
        onTriggered: {
            Preview.seedConversationList([
                { id: "c2", name: "Trần Thị Bình", muted: true, unread: 4, last: "Cảm ơn chị", time: "19:05" },
                { id: "c1", name: "Phòng Kế hoạch", group: true, unread: 2, last: "Họp lúc 9 giờ nhé", time: "09:00" }
            ])
            opener.start()
        }
    }
    Timer {
        id: opener
        interval: 100
        onTriggered: {
            const card = findWhere(pane.item, item => item.objectName === "conversationRow_c2")
            const target = findWhere(card, item => item.itemsBuilder !== undefined)
            target.openMenu(Qt.point(180, 40))
        }
    }
}
