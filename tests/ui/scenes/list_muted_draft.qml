import QtQuick
import VeskChat

// Muted conversations and drafts on the cards: a muted group whose unread
// count sits in a grey pill beside a crossed bell, drafts after a red
// "Bản nháp: " in place of the last message (one of several lines, one on a
// muted card), and a plain card between them for comparison.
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
            { id: "c6", name: "Hội ý cuối tuần", group: true, muted: true, draft: "Mình xin phép vắng", last: "Ai đi được thì báo nhé", time: "08:02" },
            { id: "c5", name: "Lê Minh Chi", last: "Ok anh, em gửi ngay", time: "09:15" },
            { id: "c4", name: "Phòng Phát triển phần mềm và Hạ tầng kỹ thuật", group: true, muted: true, unread: 27, last: "Bản build mới đã lên máy chủ thử nghiệm", time: "10:40" },
            { id: "c3", name: "Phạm Quốc Dũng", unread: 3, draft: "Anh ơi, em gửi bản thiết kế\nmàn hình đăng nhập nhé", last: "Em xem lại giúp anh", time: "11:58" },
            { id: "c2", name: "Trần Thị Bình", online: true, draft: "Cảm ơn chị, em sẽ", last: "Chị gửi file rồi nhé", time: "19:05" },
            { id: "c1", name: "Khối Kinh doanh", group: true, unread: 12, last: "Chiến dịch mới chạy từ thứ Hai", time: "23:59" }
        ])
    }
}
