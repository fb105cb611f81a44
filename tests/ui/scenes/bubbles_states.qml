import QtQuick
import VeskChat

// Deleted placeholders (the record's edit, pin, quote and attachment are not
// drawn), system badges (own reads "Bạn"), and reaction chips in both styles,
// wrapping under a bubble and under a placeholder.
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

    Column {
        x: 5
        y: 8
        width: 490
        spacing: 2
        Bubble { isMine: false; isDeleted: true; content: "nội dung cũ"; isEdited: true; isPinned: true }
        Bubble {
            isMine: true
            isDeleted: true
            type: 1
            imageUrl: scene.picture
            hasAttachment: true
            fileName: "logo.png"
            replyToMessageId: "m1"
            replyToContent: "câu hỏi"
        }
        Bubble { isMine: true; type: 3; senderName: "Lê Minh"; content: "đã tạo nhóm \"Dự án A\"" }
        Bubble { isMine: false; type: 3; senderName: "Phạm Hà"; senderAvatarUrl: scene.picture; content: "đã thêm Trần Thị Lan vào nhóm" }
        Bubble {
            isMine: false
            type: 3
            senderName: "Nguyễn Văn Bình"
            content: "đã đổi tên nhóm thành \"Phòng Kỹ thuật – Dự án chuyển đổi số giai đoạn hai năm 2027\""
            reactions: [{ emoji: "👍", count: 1, hasReacted: false }]
        }
    }

    Column {
        x: 505
        y: 8
        width: 490
        spacing: 2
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
        Bubble {
            isMine: false
            isDeleted: true
            highlighted: true
            reactions: [{ emoji: "😢", count: 2, hasReacted: true }]
        }
    }
}
