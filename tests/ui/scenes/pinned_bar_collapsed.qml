import QtQuick
import VeskChat

// The pinned-messages bar collapsed: one pinned message (no count, no toggle
// line) and three (counted title and "Xem tất cả").
Rectangle {
    color: AppTheme.windowBackground

    ListModel {
        id: one
        ListElement { messageId: "m1"; preview: "Trần Thị Lan: Họp giao ban lúc 8 giờ sáng thứ Hai tại phòng họp tầng 3" }
    }
    ListModel {
        id: three
        ListElement { messageId: "m1"; preview: "Trần Thị Lan: Họp giao ban lúc 8 giờ sáng thứ Hai tại phòng họp tầng 3, mọi người nhớ mang theo báo cáo tuần" }
        ListElement { messageId: "m2"; preview: "Nguyễn Văn Bình: Hình ảnh" }
        ListElement { messageId: "m3"; preview: "Lê Minh: Mật khẩu wifi khách là vesk2026" }
    }

    Column {
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 16
        PinnedMessagesBar { width: parent.width; model: one; canUnpin: true }
        PinnedMessagesBar { width: parent.width; model: three; canUnpin: true }
    }
}
