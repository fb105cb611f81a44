import QtQuick
import VeskChat

// The pinned-messages bar expanded: with unpin buttons (an open conversation),
// without them (a locked one), and a long list that scrolls at 240.
Rectangle {
    color: AppTheme.windowBackground

    ListModel {
        id: three
        ListElement { messageId: "m1"; preview: "Trần Thị Lan: Họp giao ban lúc 8 giờ sáng thứ Hai tại phòng họp tầng 3, mọi người nhớ mang theo báo cáo tuần" }
        ListElement { messageId: "m2"; preview: "Nguyễn Văn Bình: Hình ảnh" }
        ListElement { messageId: "m3"; preview: "Lê Minh: Mật khẩu wifi khách là vesk2026" }
    }
    ListModel {
        id: many
        ListElement { messageId: "m1"; preview: "Trần Thị Lan: Lịch trực tết" }
        ListElement { messageId: "m2"; preview: "Nguyễn Văn Bình: Hình ảnh" }
        ListElement { messageId: "m3"; preview: "Lê Minh: Quy trình xin nghỉ phép" }
        ListElement { messageId: "m4"; preview: "Phạm Hà: Số tổng đài hỗ trợ 1900 1234" }
        ListElement { messageId: "m5"; preview: "Trần Thị Lan: Mẫu báo cáo tháng" }
        ListElement { messageId: "m6"; preview: "Lê Minh: Đường dẫn thư mục chung" }
        ListElement { messageId: "m7"; preview: "Phạm Hà: Hạn nộp hồ sơ 20/12" }
        ListElement { messageId: "m8"; preview: "Nguyễn Văn Bình: <b>không phải markup</b>" }
    }

    Row {
        x: 10
        y: 10
        spacing: 16
        Column {
            width: 460
            spacing: 16
            PinnedMessagesBar { width: parent.width; model: three; canUnpin: true; expanded: true }
            PinnedMessagesBar { width: parent.width; model: three; canUnpin: false; expanded: true }
        }
        PinnedMessagesBar { width: 460; model: many; canUnpin: true; expanded: true }
    }
}
