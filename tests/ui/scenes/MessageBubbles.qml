import QtQuick
import VeskChat

// Every form of MessageBubble, in two columns: texts, long wrapped text,
// pictures (loaded and failed), each file kind, quote, edit and pin marks,
// deleted placeholders, system badges, reactions, search hits and the
// highlighted row.
Rectangle {
    id: scene
    color: AppTheme.windowBackground
    readonly property string picture: "qrc:/qt/qml/VeskChat/assets/logo.png"

    component Bubble: MessageBubble {
        width: 490
        maxWidth: 400
        sentAt: new Date(2026, 11, 15, 9, 5)
        senderName: "Trần Thị Lan"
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
        Bubble { isMine: true; maxWidth: 168; type: 1; imageUrl: scene.picture; hasAttachment: true; fileName: "logo.png"; contentType: "image/png"; sizeBytes: 20480 }
        Bubble { isMine: false; type: 1; imageUrl: "http://127.0.0.1:9/missing.png"; hasAttachment: true; fileName: "anh-hop-nhom.jpg"; contentType: "image/jpeg"; sizeBytes: 1536000 }
        Bubble { isMine: false; replyToMessageId: "m1"; replyToSenderName: "Nguyễn Văn Bình"; replyToContent: "Tài liệu nằm trong thư mục chung, mọi người xem và góp ý giúp mình trước cuối tuần nhé"; content: "Đã xem, ổn rồi" }
        Bubble { isMine: true; replyToMessageId: "m2"; replyToSenderName: "Trần Thị Lan"; replyToContent: ""; content: "Nhận file rồi" }
        Bubble { isMine: true; content: "Sửa lại giờ họp: 3 giờ 30"; isEdited: true; isPinned: true }
        Bubble { isMine: false; isDeleted: true; content: "Tin nhắn đã bị xoá" }
        Bubble { isMine: true; isDeleted: true; content: "Tin nhắn đã bị xoá" }
        Bubble { isMine: false; content: "Ban an ANH"; searchQuery: "an" }
        Bubble { isMine: true; content: "Tin được tìm thấy"; highlighted: true }
    }

    Column {
        x: 505
        y: 8
        width: 490
        spacing: 2
        Repeater {
            model: [
                ["photo.JPG", "application/octet-stream", 2400000],
                ["clip.mp4", "video/mp4", 52428800],
                ["ghi-am.m4a", "audio/mp4", 734003],
                ["Hợp đồng.pdf", "application/pdf", 1048575],
                ["Biên bản.docx", "", 1536],
                ["Bảng lương.xlsx", "", 1023],
                ["Thuyết trình.pptx", "", 5242880],
                ["report.tar.gz", "", 104857600],
                ["notes.md", "text/markdown", 0],
                [".bashrc", "", 220]
            ]
            Bubble {
                required property var modelData
                required property int index
                isMine: index % 2 === 0
                type: 2
                hasAttachment: true
                fileName: modelData[0]
                contentType: modelData[1]
                sizeBytes: modelData[2]
                searchQuery: index === 3 ? "đồng" : ""
            }
        }
        Bubble {
            isMine: false
            content: "Ai đi ăn trưa không?"
            reactions: [{ emoji: "❤", count: 3, hasReacted: true }, { emoji: "👍", count: 12, hasReacted: false },
                        { emoji: "😂", count: 1, hasReacted: false }]
        }
        Bubble {
            isMine: true
            content: "Ok"
            reactions: [{ emoji: "😮", count: 2, hasReacted: false }, { emoji: "😢", count: 1, hasReacted: true },
                        { emoji: "👍", count: 4, hasReacted: true }, { emoji: "❤", count: 7, hasReacted: false },
                        { emoji: "😂", count: 9, hasReacted: false }, { emoji: "🎉", count: 1, hasReacted: false },
                        { emoji: "🔥", count: 2, hasReacted: false }, { emoji: "👀", count: 3, hasReacted: false },
                        { emoji: "🙏", count: 5, hasReacted: false }, { emoji: "✅", count: 1, hasReacted: false }]
        }
        Bubble { isMine: true; content: "" }
        Bubble { isMine: true; type: 3; senderName: "Lê Minh"; content: "đã tạo nhóm \"Dự án A\"" }
        Bubble { isMine: false; type: 3; senderName: "Phạm Hà"; content: "đã thêm Trần Thị Lan vào nhóm" }
        Bubble {
            isMine: false
            senderName: ""
            content: "Tên trống: ảnh đại diện hiện dấu ?"
            actions: Component { Rectangle { width: 60; height: 24; radius: 12; color: AppTheme.surfaceHighest } }
        }
    }
}
