import QtQuick
import VeskChat

// The centred badge of a system message: avatar, "Bạn" or the sender, the
// text, and the time as a tooltip. Made only for system messages.
Rectangle {
    id: badge
    property MessageBubble bubble
    readonly property real available: badge.bubble.width - 48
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
            name: badge.bubble.message.senderName
            imageUrl: badge.bubble.message.senderAvatarUrl
        }
        // The sender's label in bold, a space and the content, as one text.
        HighlightText {
            anchors.verticalCenter: parent.verticalCenter
            leadText: badge.bubble.message.systemLabel
            leadColor: AppTheme.text
            text: badge.bubble.message.text
            font.pixelSize: 13
            color: AppTheme.secondaryText
            maximumWidth: Math.max(1, badge.available - 20 - 22 - 6)
        }
    }
    HoverHandler { id: badgeHover }
    AppToolTip { visible: badgeHover.hovered && badge.visible; text: badge.bubble.message.timeText }
}
