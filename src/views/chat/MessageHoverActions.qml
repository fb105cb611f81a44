import QtQuick
import VeskChat

// The buttons beside a message the pointer is over: reply (not in a locked
// conversation), a quick reaction, and more, which opens the message's menu where the button
// was released. The list has one, and moves it into the row the pointer is
// over.
Row {
    id: strip

    // The message row it acts on, or null.
    property ChatMessageRow row: null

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
    ReactionPickerButton {
        id: picker
        objectName: "reactionAction"
        // Taken by the button when its pop-over opens: the strip itself goes
        // as the pop-over closes, once the pointer has left the row for it.
        callback: strip.row ? strip.row.reactionCallback() : null
    }
    // The strip stays while the reactions pop-over is open, though the
    // pointer has left the row for it.
    Binding {
        when: strip.row !== null
        target: strip.row
        property: "actionsHeld"
        value: picker.open
    }
    HeaderButton {
        id: more
        objectName: "moreAction"
        implicitWidth: 28
        implicitHeight: 28
        iconName: "more_horiz"
        tip: "Thêm"
        onClicked: { if (strip.row) strip.row.openMenuAt(more, more.width / 2, more.height / 2) }
        MouseArea {
            anchors.fill: parent
            onReleased: mouse => { if (strip.row) strip.row.openMenuAt(more, mouse.x, mouse.y) }
        }
    }
}
