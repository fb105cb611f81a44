pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// One message of a conversation: a bubble (text, image or file, with its
// quote, time, edit and pin marks), the outlined placeholder of a deleted
// message, or the centred badge of a system message; reaction chips below.
// The row's fields come in as the message list model names them; what to
// draw comes from MessageBubblePresenter. Every text of a message is drawn as
// plain text.
Item {
    id: root

    // The message.
    property string senderName
    property string senderAvatarUrl
    property string content
    property int type: 0
    property date sentAt
    property bool isEdited: false
    property bool isDeleted: false
    property string imageUrl
    property bool hasAttachment: false
    property string fileName
    property string contentType
    property real sizeBytes: 0
    property var reactions: []
    property string replyToMessageId
    property string replyToSenderName
    property string replyToContent
    property bool isMine: false
    property bool isPinned: false

    // The row.
    property bool highlighted: false
    property string searchQuery
    property real maxWidth: 520
    property Component actions: null // drawn beside the bubble
    property bool reactionsInteractive: false
    property bool attachmentsInteractive: false
    signal reactionTapped(string emoji)
    signal attachmentTapped()

    readonly property alias presentation: presenter
    readonly property int form: presenter.form
    // The widest a bubble may be: maxWidth, and never wider than the row.
    readonly property real bubbleMax: Math.max(0, Math.min(maxWidth, width - 24 - (isMine ? 0 : 44)))

    implicitWidth: 600
    implicitHeight: (form === MessageBubblePresenter.System ? systemBadge.height : messageRow.implicitHeight) + 8

    MessageBubblePresenter {
        id: presenter
        type: root.type
        senderName: root.senderName
        sentAt: root.sentAt
        isEdited: root.isEdited
        isDeleted: root.isDeleted
        imageUrl: root.imageUrl
        hasAttachment: root.hasAttachment
        sizeBytes: root.sizeBytes
        replyToMessageId: root.replyToMessageId
        replyToSenderName: root.replyToSenderName
        replyToContent: root.replyToContent
        isMine: root.isMine
        isPinned: root.isPinned
        reactions: root.reactions
    }

    Rectangle {
        anchors.fill: parent
        color: root.highlighted ? Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.12)
                                : "transparent"
        Behavior on color { ColorAnimation { duration: 150 } }
    }

    // System message: a pill in the middle of the row.
    Rectangle {
        id: systemBadge
        readonly property real available: root.width - 48
        visible: root.form === MessageBubblePresenter.System
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        width: Math.min(available, badgeRow.implicitWidth + 20)
        height: badgeRow.implicitHeight + 10
        radius: 16
        color: AppTheme.surface
        border.width: 0.5
        border.color: "#12000000"

        Rectangle {
            z: -1
            y: 1
            width: parent.width
            height: parent.height
            radius: parent.radius
            color: "#24000000"
        }
        Row {
            id: badgeRow
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            UserAvatar {
                anchors.verticalCenter: parent.verticalCenter
                radius: 11
                name: root.senderName
                imageUrl: root.senderAvatarUrl
            }
            // The sender's label in bold, a space and the content, as one text.
            HighlightText {
                anchors.verticalCenter: parent.verticalCenter
                leadText: presenter.systemLabel
                leadColor: AppTheme.text
                text: root.content
                font.pixelSize: 13
                color: AppTheme.secondaryText
                maximumWidth: Math.max(1, systemBadge.available - 20 - 22 - 6)
            }
        }
        HoverHandler { id: badgeHover }
        ToolTip.visible: badgeHover.hovered && visible
        ToolTip.delay: AppTheme.tooltipDelayMs
        ToolTip.text: presenter.timeText
    }

    // Every other message: avatar, message column and actions, at the bottom.
    RowLayout {
        id: messageRow
        visible: root.form !== MessageBubblePresenter.System
        y: 4
        x: root.isMine ? root.width - 12 - width : 12
        layoutDirection: root.isMine ? Qt.RightToLeft : Qt.LeftToRight
        spacing: 8

        UserAvatar {
            visible: !root.isMine
            Layout.alignment: Qt.AlignBottom
            radius: 18
            name: root.senderName
            imageUrl: root.senderAvatarUrl
        }

        Column {
            id: messageColumn
            Layout.alignment: Qt.AlignBottom
            spacing: 2

            MessageBubbleBody {
                visible: root.form !== MessageBubblePresenter.Deleted
                anchors.right: root.isMine ? parent.right : undefined
                presenter: presenter
                isMine: root.isMine
                senderName: root.senderName
                content: root.content
                searchQuery: root.searchQuery
                imageUrl: root.imageUrl
                fileName: root.fileName
                contentType: root.contentType
                maxWidth: root.bubbleMax
                imageMaxWidth: Math.min(300, root.maxWidth - 8)
                attachmentsInteractive: root.attachmentsInteractive
                onAttachmentTapped: root.attachmentTapped()
            }

            Rectangle {
                id: deletedBox
                visible: root.form === MessageBubblePresenter.Deleted
                anchors.right: root.isMine ? parent.right : undefined
                implicitWidth: Math.min(root.bubbleMax, deletedLines.implicitWidth + 24)
                implicitHeight: deletedLines.implicitHeight + 16
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: "#CBD5E1"
                Column {
                    id: deletedLines
                    x: 12
                    y: 8
                    Text {
                        visible: presenter.showsSenderName
                        width: Math.min(implicitWidth, root.bubbleMax - 24)
                        bottomPadding: 2
                        text: root.senderName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        font.bold: true
                        color: AppTheme.secondaryText
                    }
                    Row {
                        spacing: 6
                        AppIcon { name: "block"; size: 14; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Tin nhắn đã bị xoá"
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.italic: true
                            color: AppTheme.secondaryText
                        }
                    }
                    Text {
                        topPadding: 3
                        text: presenter.timeText
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: AppTheme.hint
                    }
                }
            }

            // Chips wrap at the bubble's width limit; the hidden row measures
            // them on one line so that a few chips take only their own width.
            Item {
                visible: presenter.reactionChips.length > 0
                anchors.right: root.isMine ? parent.right : undefined
                width: Math.min(root.bubbleMax, oneLine.implicitWidth)
                height: chips.implicitHeight
                Flow {
                    id: chips
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: presenter.reactionChips
                        ReactionChip {
                            required property var modelData
                            text: modelData.text
                            hasReacted: modelData.hasReacted
                            interactive: root.reactionsInteractive
                            onTapped: root.reactionTapped(modelData.emoji)
                        }
                    }
                }
                Row {
                    id: oneLine
                    visible: false
                    spacing: 4
                    Repeater {
                        model: presenter.reactionChips
                        ReactionChip { required property var modelData; text: modelData.text }
                    }
                }
            }
        }

        Loader {
            active: root.actions !== null
            sourceComponent: root.actions
            Layout.alignment: Qt.AlignBottom
        }
    }
}
