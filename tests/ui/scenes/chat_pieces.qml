import QtQuick
import VeskChat

// Pieces of the chat pane that need no conversation: the connection banner
// while the hub is away, the date separators, and the hover strip's buttons
// beside a bubble.
Rectangle {
    color: AppTheme.windowBackground

    Column {
        width: parent.width
        spacing: 12

        ConnectionBanner { width: parent.width; connected: false }

        DateSeparator { width: parent.width; text: "13/12/2026" }
        SceneBubble {
            width: parent.width
            senderName: "Trần Thị Lan"
            content: "Sáng mai họp giao ban lúc 8 giờ nhé"
            sentAt: new Date(2026, 11, 13, 16, 20)
        }
        DateSeparator { width: parent.width; text: "Hôm qua" }
        SceneBubble {
            width: parent.width
            senderName: "Nguyễn Văn Bình"
            content: "Em gửi báo cáo tuần rồi ạ"
            sentAt: new Date(2026, 11, 14, 23, 59)
            actions: strip
        }
        DateSeparator { width: parent.width; text: "Hôm nay" }
        SceneBubble {
            width: parent.width
            isMine: true
            content: "Cảm ơn mọi người"
            sentAt: new Date(2026, 11, 15, 0, 1)
            highlighted: true
        }
    }

    Component {
        id: strip
        MessageHoverActions { }
    }
}
