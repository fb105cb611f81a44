import QtQuick
import VeskChat

// The conversation list pane with conversations: one selected, one locked,
// an online contact, unread pills (one of four digits), a system message and
// a conversation without messages.
Rectangle {
    color: AppTheme.windowBackground
    Component.onCompleted: { Preview.refuseConnections(); pane.active = true }
    Loader {
        id: pane
        active: false
        width: 340
        height: parent.height
        sourceComponent: ConversationListPage { selectedId: "c2" }
    }
    DialogHost {}
    Timer {
        running: true; interval: 300
        onTriggered: Preview.seedConversationList([
            { id: "c7", name: "Nhóm mới chưa có tin", group: true },
            { id: "c6", name: "Dự án DA-2024-01", group: true, unread: 0, last: "đã tham gia nhóm", time: "08:02", system: true },
            { id: "c5", name: "Lê Minh Chi", online: true, last: "Ok anh, em gửi ngay", time: "09:15" },
            { id: "c4", name: "Thông báo công ty", group: true, locked: true, unread: 1000, last: "Lịch nghỉ Tết Nguyên Đán năm nay kéo dài 9 ngày", time: "10:40" },
            { id: "c3", name: "Phòng Phát triển phần mềm và Hạ tầng kỹ thuật", group: true, unread: 3, last: "Họp lúc 9 giờ nhé", time: "11:58" },
            { id: "c2", name: "Trần Thị Bình", online: true, last: "Cảm ơn chị", time: "19:05" },
            { id: "c1", name: "Phạm Quốc Dũng", unread: 12, last: "Anh xem giúp em bản thiết kế mới nhé", time: "23:59" }
        ])
    }
}
