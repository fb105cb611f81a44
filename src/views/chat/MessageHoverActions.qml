import QtQuick
import VeskChat

// The buttons beside a message the pointer is over: reply (not in a locked
// conversation) and more, which opens the message's menu where the button
// was released. It works on the message row of the chat list around it.
Row {
    id: strip

    // The enclosing message row of ChatMessageList, or null.
    readonly property var row: {
        for (let p = strip.parent; p; p = p.parent) {
            if (p["isChatMessageRow"] === true)
                return p
        }
        return null
    }

    objectName: "hoverActions"
    spacing: 2

    HeaderButton {
        objectName: "replyAction"
        visible: strip.row !== null && strip.row.canReply
        implicitWidth: 28
        implicitHeight: 28
        iconName: "reply"
        tip: "Trả lời"
        onClicked: strip.row.reply()
    }
    // The reaction picker button goes here once it exists.
    HeaderButton {
        id: more
        objectName: "moreAction"
        implicitWidth: 28
        implicitHeight: 28
        iconName: "more_horiz"
        tip: "Thêm"
        MouseArea {
            anchors.fill: parent
            onReleased: mouse => { if (strip.row) strip.row.openMenuAt(more, mouse.x, mouse.y) }
        }
    }
}
