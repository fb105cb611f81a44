import QtQuick
import VeskChat

// The menu of the user's own text message: every entry, "Xoá" in red.
Rectangle {
    color: AppTheme.windowBackground

    ContextMenuRegion {
        id: region
        anchors.fill: parent
        Column {
            x: 5
            y: 12
            width: 490
            spacing: 2
            SceneBubble {
                width: 490
                maxWidth: 400
                sentAt: new Date(2026, 11, 15, 9, 5)
                senderName: "Trần Thị Lan"
                content: "Chào cả nhóm, chiều nay họp lúc mấy giờ vậy?"
            }
            SceneBubble {
                id: target
                width: 490
                maxWidth: 400
                sentAt: new Date(2026, 11, 15, 9, 7)
                isMine: true
                content: "3 giờ nhé"
            }
        }
    }
    // Opened as a right click on the second message would open it.
    Timer {
        interval: 150
        running: true
        onTriggered: region.openAt(target.mapToGlobal(target.width / 2 - 40, 24), Preview.messageMenu(true, 0, false, false))
    }
}
