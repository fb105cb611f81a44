pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// One row of the chat's message list: the date separator above the first
// message of a day, then the message's bubble with its right-click (or long
// press) menu, its hover strip and, in the compact chat, the swipe to reply.
// The row's fields come from the message list model; what the row needs of
// the list comes in as properties, and what the user asks of it goes out as
// signals.
Column {
    id: row

    required property int index
    required property string messageId
    required property string senderName
    required property string senderAvatarUrl
    required property string content
    required property int type
    required property date sentAt
    required property bool isEdited
    required property bool isDeleted
    required property string imageUrl
    required property bool hasAttachment
    required property string fileName
    required property string fileUrl
    required property string contentType
    required property real sizeBytes
    required property var reactions
    required property string replyToMessageId
    required property string replyToSenderName
    required property string replyToContent
    required property bool isMine
    required property bool isPinned

    // From the list.
    property string separator
    property bool highlighted: false
    property string searchQuery
    // The compact chat: a swipe to reply and a long press for the menu
    // instead of the hover strip.
    property bool compact: false
    property real bubbleMaxWidth: 520
    // Drawn beside the bubble while the pointer is over it.
    property Component hoverStrip: null
    // A function returning the message's menu entries. The choice comes back
    // through the list's ContextMenuRegion, with the message's id.
    property var menuItems: null
    readonly property alias bubble: bubble
    // The keyboard's current message: its ring is drawn.
    property bool keyboardCurrent: false

    signal replyRequested()
    // For a message by id: a reaction may be chosen after the list has
    // handed the row to another message (see reactionCallback()).
    signal reactionToggled(string messageId, string emoji)
    signal attachmentOpened(string url)
    // The row's height changed after it was laid out (a picture loaded).
    signal resized()

    // Deleted and system messages have no actions.
    readonly property bool interactive: !isDeleted && type !== 3

    objectName: "messageRow"
    Accessible.role: Accessible.ListItem
    Accessible.name: bubble.presentation.spokenText
    // How the hover strip finds its row.
    readonly property bool isChatMessageRow: true
    property bool canReply: true
    // Set by the hover strip while its pop-over is open.
    property bool actionsHeld: false
    function reply() { row.replyRequested() }
    // What the hover strip's reaction pop-over calls with the chosen emoji,
    // for the message the row shows now.
    function reactionCallback() {
        const messageId = row.messageId
        return emoji => row.reactionToggled(messageId, emoji)
    }
    // The message's menu at a point of `item`.
    function openMenuAt(item: Item, x: real, y: real) { target.openMenu(target.mapFromItem(item, x, y)) }

    property real laidOutHeight: 0
    onHeightChanged: {
        if (laidOutHeight > 0 && height !== laidOutHeight)
            row.resized()
        laidOutHeight = height
    }
    ListView.onPooled: bubble.recycling = true
    ListView.onReused: {
        laidOutHeight = 0
        bubble.recycling = false
        // The list reads the row's height as soon as this returns: the rows
        // and columns inside place their items now rather than in the next
        // polish, so that the height is the new message's.
        bubble.layOutNow()
        row.forceLayout()
    }

    DateSeparator {
        objectName: "dateSeparator"
        visible: row.separator !== ""
        width: row.width
        height: visible ? implicitHeight : 0
        text: row.separator
    }

    ContextMenuTarget {
        id: target
        FocusRing { focused: row.keyboardCurrent; anchors.margins: 0; radius: 12 }
        width: row.width
        height: bubble.implicitHeight
        enabled: row.interactive
        longPress: row.compact
        itemsBuilder: row.menuItems
        key: row.messageId

        HoverHandler { id: hover; enabled: row.interactive && !row.compact }

        SwipeableBubble {
            objectName: "swipeableBubble"
            width: parent.width
            height: bubble.implicitHeight
            swipeEnabled: row.compact && row.interactive
            isMine: row.isMine
            onReplyRequested: row.reply()

            MessageBubble {
                id: bubble
                objectName: "messageBubble"
                width: parent.width
                senderName: row.senderName
                senderAvatarUrl: row.senderAvatarUrl
                content: row.content
                type: row.type
                sentAt: row.sentAt
                isEdited: row.isEdited
                isDeleted: row.isDeleted
                imageUrl: row.imageUrl
                hasAttachment: row.hasAttachment
                fileName: row.fileName
                contentType: row.contentType
                sizeBytes: row.sizeBytes
                reactions: row.reactions
                replyToMessageId: row.replyToMessageId
                replyToSenderName: row.replyToSenderName
                replyToContent: row.replyToContent
                isMine: row.isMine
                isPinned: row.interactive && row.isPinned
                highlighted: row.highlighted
                searchQuery: row.interactive ? row.searchQuery : ""
                maxWidth: row.bubbleMaxWidth
                reactionsInteractive: row.interactive
                attachmentsInteractive: row.interactive
                actions: row.interactive && !row.compact && (hover.hovered || row.actionsHeld) ? row.hoverStrip : null
                onReactionTapped: emoji => row.reactionToggled(row.messageId, emoji)
                onAttachmentTapped: row.attachmentOpened(row.fileUrl !== "" ? row.fileUrl : row.imageUrl)
            }
        }
    }
}
