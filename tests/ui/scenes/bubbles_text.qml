import QtQuick
import VeskChat

// Text bubbles: own and other, a long wrapped text (markup stays text),
// quoted replies (text, and an attachment's empty quote), the edit and pin
// marks, search hits, the highlighted row, empty texts (the time row alone),
// an empty sender name, and the hover actions beside a bubble.
Rectangle {
    id: scene
    color: AppTheme.windowBackground
    readonly property string picture: "qrc:/qt/qml/VeskChat/assets/logo.png"

    component Bubble: SceneBubble {
        width: 490
        maxWidth: 400
        sentAt: new Date(2026, 11, 15, 9, 5)
        senderName: "Trần Thị Lan"
    }
    // Stands in for the chat pane's hover strip.
    component HoverActions: Rectangle {
        implicitWidth: icons.implicitWidth + 14
        implicitHeight: 28
        radius: 14
        color: AppTheme.surface
        border.color: AppTheme.outline
        Row {
            id: icons
            anchors.centerIn: parent
            spacing: 6
            AppIcon { name: "add_reaction"; size: 16 }
            AppIcon { name: "reply"; size: 16 }
            AppIcon { name: "more_horiz"; size: 16 }
        }
    }

    Column {
        x: 5
        y: 8
        width: 490
        spacing: 2
        Bubble { isMine: false; senderAvatarUrl: scene.picture; content: "Chào cả nhóm, chiều nay họp lúc mấy giờ vậy?" }
        Bubble { isMine: true; content: "3 giờ nhé" }
        Bubble {
            isMine: false
            content: "Mình gửi lại bản tóm tắt: dự án cần hoàn thành phần giao diện trước thứ Sáu, sau đó kiểm thử trên cả Windows và Linux. Ai phụ trách phần nào thì nhận trong tuần này nhé.\nCảm ơn mọi người! <b>không phải markup</b>"
        }
        Bubble { isMine: false; replyToMessageId: "m1"; replyToSenderName: "Nguyễn Văn Bình"; replyToContent: "Tài liệu nằm trong thư mục chung, mọi người xem và góp ý giúp mình trước cuối tuần nhé, hạn chót là thứ Sáu tuần sau"; content: "Đã xem, ổn rồi" }
        Bubble { isMine: true; replyToMessageId: "m2"; replyToSenderName: "Trần Thị Lan"; replyToContent: ""; content: "Nhận file rồi" }
    }

    Column {
        x: 505
        y: 8
        width: 490
        spacing: 2
        Bubble { isMine: false; content: "Ban an ANH"; searchQuery: "an" }
        Bubble { isMine: true; content: "Sửa lại giờ họp: 3 giờ 30"; isEdited: true; isPinned: true }
        Bubble { isMine: true; content: "Tin được tìm thấy"; highlighted: true }
        Bubble { isMine: false; content: "Tin vừa nhảy tới, đã ghim"; highlighted: true; isPinned: true }
        Bubble { isMine: true; content: "" }
        Bubble { isMine: false; senderName: "Phạm Hà"; content: ""; isEdited: true }
        Bubble {
            isMine: false
            senderName: ""
            content: "Tên trống: ảnh đại diện hiện dấu ?"
            actions: Component { HoverActions {} }
        }
        Bubble {
            isMine: true
            content: "Tin của mình, đang trỏ chuột"
            actions: Component { HoverActions {} }
        }
    }
}
