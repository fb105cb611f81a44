pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// One message of a conversation: a bubble (text, image or file, with its
// quote, time, edit and pin marks), the outlined placeholder of a deleted
// message, or the centred badge of a system message; reaction chips below.
// The row's fields come in as the message list model names them; what to
// draw comes from MessageBubblePresenter. Every text of a message is drawn as
// plain text.
Item {
    id: root

    // The message, kept by its presenter: a list that hands the bubble to
    // another message writes these straight into it, and what they decide is
    // worked out once.
    property alias senderName: presenter.senderName
    property alias senderAvatarUrl: presenter.senderAvatarUrl
    property alias content: presenter.content
    property alias type: presenter.type
    property alias sentAt: presenter.sentAt
    property alias isEdited: presenter.isEdited
    property alias isDeleted: presenter.isDeleted
    property alias imageUrl: presenter.imageUrl
    property alias hasAttachment: presenter.hasAttachment
    property alias fileName: presenter.fileName
    property alias contentType: presenter.contentType
    property alias sizeBytes: presenter.sizeBytes
    property alias reactions: presenter.reactions
    property alias replyToMessageId: presenter.replyToMessageId
    property alias replyToSenderName: presenter.replyToSenderName
    property alias replyToContent: presenter.replyToContent
    property alias isMine: presenter.isMine
    property alias isPinned: presenter.isPinned

    // The row.
    property bool highlighted: false
    property alias searchQuery: presenter.searchQuery
    property real maxWidth: 520
    property Component actions: null // drawn beside the bubble
    property bool reactionsInteractive: false
    property bool attachmentsInteractive: false
    // Set by a list while it hands the bubble to another message (from
    // ListView.onPooled to ListView.onReused): the new message's fields are
    // worked out once, and the highlight does not fade from the old row's.
    property bool recycling: false
    signal reactionTapped(string emoji)
    signal attachmentTapped()

    readonly property alias presentation: presenter
    // Places the parts now instead of in the next polish (a list measuring a
    // reused row at once).
    function layOutNow() { messageColumn.forceLayout() }
    readonly property int form: presenter.form
    // The widest a bubble may be: maxWidth, and never wider than the row.
    readonly property real bubbleMax: Math.max(0, Math.min(maxWidth, width - 24 - (isMine ? 0 : 44)))

    implicitWidth: 600
    implicitHeight: (form === MessageBubblePresenter.System ? systemBadge.height : messageRow.implicitHeight) + 8


    // The highlight, drawn only while it shows.
    Rectangle {
        anchors.fill: parent
        visible: color.a > 0
        color: root.highlighted ? Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.12)
                                : "transparent"
        Behavior on color {
            enabled: !root.recycling
            ColorAnimation { duration: 150 }
        }
    }

    // System message: a pill in the middle of the row.
    Loader {
        id: systemBadge
        objectName: "systemBadge"
        active: root.form === MessageBubblePresenter.System
        visible: active
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        // The part's file is set the first time the part is needed: most
        // rows never need it, and a reused row may need it later.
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
    // the bottom. Each part's x is a binding of its own from the row's edges:
    // an own message runs back from the trailing edge, another person's
    // starts after the avatar. Nothing is anchored on a condition or placed
    // by a layout direction: removing an anchor leaves the item where it
    // was, so a reused row that changed sender kept the last message's
    // offset.
    Item {
        id: messageRow
        visible: root.form !== MessageBubblePresenter.System
        y: 4
        width: root.width
        implicitHeight: Math.max(root.isMine ? 0 : avatar.height, messageColumn.height, strip.height)
        height: implicitHeight

        UserAvatar {
            id: avatar
            objectName: "senderAvatar"
            visible: !root.isMine
            x: 12
            y: messageRow.height - height
            radius: 18
            name: root.senderName
            imageUrl: root.senderAvatarUrl
        }

        // Only stacks its parts; their x is set below, against its width.
        Column {
            id: messageColumn
            x: root.isMine ? messageRow.width - 12 - width : avatar.x + avatar.width + 8
            y: messageRow.height - height
            spacing: 2

            MessageBubbleBody {
                objectName: "bubbleBody"
                visible: root.form !== MessageBubblePresenter.Deleted
                x: root.isMine ? messageColumn.width - width : 0
                presenter: presenter
                maxWidth: root.bubbleMax
                imageMaxWidth: Math.min(300, root.maxWidth - 8)
                attachmentsInteractive: root.attachmentsInteractive
                onAttachmentTapped: root.attachmentTapped()
            }

            Loader {
                id: deletedBox
                objectName: "deletedBox"
                active: root.form === MessageBubblePresenter.Deleted
                visible: active
                x: root.isMine ? messageColumn.width - width : 0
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
            ReactionChips {
                objectName: "reactionChips"
                // The chips are one drawn item: they read as one group of what they show.
                Accessible.role: Accessible.Grouping
                Accessible.name: presenter.spokenReactions
                visible: count > 0
                x: root.isMine ? messageColumn.width - width : 0
                presenter: presenter
                maximumWidth: root.bubbleMax
                interactive: root.reactionsInteractive
                onTapped: emoji => root.reactionTapped(emoji)
            }
        }

        // The hover strip, on the inner side of the message column.
        Loader {
            id: strip
            active: root.actions !== null
            sourceComponent: root.actions
            x: root.isMine ? messageColumn.x - 8 - width : messageColumn.x + messageColumn.width + 8
            y: messageRow.height - height
        }
    }

    // Last, so that its inputs are set before the parts above read it.
    MessageBubblePresenter {
        id: presenter
        held: root.recycling
    }
}
