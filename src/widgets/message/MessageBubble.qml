pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// One message of a conversation: a bubble (text, image or file, with its
// quote, time, edit and pin marks), the outlined placeholder of a deleted
// message, or the centred badge of a system message; reaction chips below.
// What to draw comes in one value made by the presentation rules
// (bubbleValue); every text of a message is drawn as plain text.
Item {
    id: root

    // The message, as its row shows it: one value, so that a list handing
    // the bubble to another message sets it in one step.
    property bubbleValue message

    // The row.
    property bool highlighted: false
    property string searchQuery
    property real maxWidth: 520
    property bool reactionsInteractive: false
    property bool attachmentsInteractive: false
    // From ListView.onPooled to ListView.onReused of the row's delegate: the
    // highlight of the next message shows at once instead of fading from the
    // last one's.
    property bool pooled: false
    // Where the list's hover strip goes while the pointer is over the
    // message: on the inner side of the message column.
    readonly property alias stripSlot: stripSlot
    signal reactionTapped(string emoji)
    signal attachmentTapped()
    signal linkTapped(string url)

    // Places the parts now instead of in the next polish (a list measuring a
    // reused row at once).
    function layOutNow() { messageColumn.forceLayout() }
    // The widest a bubble may be: maxWidth, and never wider than the row.
    readonly property real bubbleMax: Math.max(0, Math.min(maxWidth, width - 24 - (message.isMine ? 0 : 44)))

    implicitWidth: 600
    implicitHeight: (message.isSystem ? systemBadge.height : messageRow.implicitHeight) + 8

    // The highlight, drawn only while it shows.
    Rectangle {
        anchors.fill: parent
        visible: color.a > 0
        color: root.highlighted ? Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.12)
                                : "transparent"
        Behavior on color {
            enabled: !root.pooled
            ColorAnimation { duration: 150 }
        }
    }

    // System message: a pill in the middle of the row.
    Loader {
        id: systemBadge
        objectName: "systemBadge"
        active: root.message.isSystem
        visible: active
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        // The Loader's source is set the first time the part is needed: most
        // rows never need it, and a reused delegate may need it later.
        property bool sourceSet: false
        function load() {
            if (active && !sourceSet) {
                sourceSet = true
                setSource("MessageSystemBadge.qml", { bubble: root })
            }
        }
        onActiveChanged: load()
        Component.onCompleted: load()
    }

    // Every other message: avatar, message column and hover strip, all at
    // the bottom. Each part's x comes from the message's value (an own
    // message runs back from the trailing edge, another person's starts
    // after the avatar). Nothing is anchored on a condition or placed by a
    // layout direction: removing an anchor leaves the item where it was, so
    // a reused row that changed sender would keep the last message's offset.
    Item {
        id: messageRow
        visible: !root.message.isSystem
        y: 4
        width: root.width
        implicitHeight: Math.max(root.message.isMine ? 0 : avatar.height, messageColumn.height, stripSlot.height)
        height: implicitHeight

        UserAvatar {
            id: avatar
            objectName: "senderAvatar"
            visible: !root.message.isMine
            x: 12
            y: messageRow.height - height
            radius: 18
            name: root.message.senderName
            imageUrl: root.message.senderAvatarUrl
        }

        // Only stacks its parts; their x is set below, against its width.
        Column {
            id: messageColumn
            x: root.message.partX(messageRow.width, width)
            y: messageRow.height - height
            spacing: 2

            MessageBubbleBody {
                objectName: "bubbleBody"
                visible: !root.message.isDeleted
                x: root.message.lineX(messageColumn.width, width)
                message: root.message
                searchQuery: root.searchQuery
                maxWidth: root.bubbleMax
                imageMaxWidth: Math.min(300, root.maxWidth - 8)
                attachmentsInteractive: root.attachmentsInteractive
                onAttachmentTapped: root.attachmentTapped()
                onLinkTapped: url => root.linkTapped(url)
            }

            Loader {
                id: deletedBox
                objectName: "deletedBox"
                active: root.message.isDeleted
                visible: active
                x: root.message.lineX(messageColumn.width, width)
                property bool sourceSet: false
                function load() {
                    if (active && !sourceSet) {
                        sourceSet = true
                        setSource("DeletedMessageBox.qml", { bubble: root })
                    }
                }
                onActiveChanged: load()
                Component.onCompleted: load()
            }

            // Chips wrap at the bubble's width limit; a few chips take only
            // their own width.
            MessageReactions {
                objectName: "reactionChips"
                x: root.message.lineX(messageColumn.width, width)
                message: root.message
                maximumWidth: root.bubbleMax
                interactive: root.reactionsInteractive
                onTapped: emoji => root.reactionTapped(emoji)
            }
        }

        // The list's hover strip, when it is over this message.
        Item {
            id: stripSlot
            objectName: "hoverStripSlot"
            x: root.message.besideX(messageColumn.x, messageColumn.width, width)
            y: messageRow.height - height
            width: childrenRect.width
            height: childrenRect.height
        }
    }
}
