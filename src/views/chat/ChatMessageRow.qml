pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// One row of the chat's message list: the date separator above the first
// message of a day, then the message's bubble with its right-click (or long
// press) menu, its hover strip and, in the compact chat, the swipe to reply.
// The row's message and what the model decides for the row come as roles of
// the message list model; what the row needs of the list comes in as
// properties, and what the user asks of it goes out as signals.
Column {
    id: row

    required property int index
    required property string messageId
    // What the row shows of its message, made by the model in one value: a
    // reused delegate takes the next message's in one step.
    required property bubbleValue message
    // Decided by the model from the row's neighbours and the chat.
    required property string separator
    required property bool highlighted
    required property string searchQuery
    // The first message that was unread when the conversation was opened.
    required property bool newDivider

    // The compact chat: a swipe to reply and a long press for the menu
    // instead of the hover strip.
    property bool compact: false
    property real bubbleMaxWidth: 520
    // A function returning the message's menu entries. The choice comes back
    // through the list's ContextMenuRegion, with the message's id.
    property var menuItems: null
    readonly property alias bubble: bubble
    // The keyboard's current message: its ring is drawn.
    property bool keyboardCurrent: false

    signal replyRequested()
    // For a message by id: a reaction may be chosen after the list has
    // reused the delegate for another message (see reactionCallback()).
    signal reactionToggled(string messageId, string emoji)
    signal attachmentOpened(string url)
    signal linkOpened(string url)
    // The row's height changed after it was laid out (a picture loaded).
    signal resized()

    // Deleted and system messages have no actions.
    readonly property bool interactive: message.hasActions
    readonly property bool isMine: message.isMine
    // The pointer is over the message (the list's hover strip follows it).
    readonly property bool hovered: hover.hovered && !pooled
    // Between ListView.onPooled and ListView.onReused: the list keeps the
    // delegate for another message. It is hidden meanwhile, so that assistive
    // tools do not find a message that is not in the list.
    property bool pooled: false
    visible: !pooled

    objectName: "messageRow"
    Accessible.role: Accessible.ListItem
    Accessible.name: message.spokenText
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
    ListView.onPooled: pooled = true
    ListView.onReused: {
        laidOutHeight = 0
        pooled = false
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

    // Made the first time the row shows the divider: one row of a
    // conversation has it, and a pooled delegate may need it later.
    Loader {
        id: divider
        objectName: "newMessagesDivider"
        active: row.newDivider
        visible: active
        width: row.width
        height: active && item ? (item as Item).implicitHeight : 0
        property bool sourceSet: false
        function load() {
            if (active && !sourceSet) {
                sourceSet = true
                setSource("NewMessagesDivider.qml")
            }
        }
        onActiveChanged: load()
        Component.onCompleted: load()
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
                message: row.message
                pooled: row.pooled
                highlighted: row.highlighted
                searchQuery: row.searchQuery
                maxWidth: row.bubbleMaxWidth
                reactionsInteractive: row.interactive
                attachmentsInteractive: row.interactive
                onReactionTapped: emoji => row.reactionToggled(row.messageId, emoji)
                onAttachmentTapped: row.attachmentOpened(row.message.attachmentUrl)
                onLinkTapped: url => row.linkOpened(url)
            }
        }
    }
}
