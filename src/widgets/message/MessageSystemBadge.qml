import QtQuick
import QtQuick.Controls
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
            name: badge.bubble.senderName
            imageUrl: badge.bubble.senderAvatarUrl
        }
        Text {
            id: systemLabel
            anchors.verticalCenter: parent.verticalCenter
            text: badge.bubble.presentation.systemLabel
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.bold: true
            color: AppTheme.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, badge.available - 20 - 22 - 12 - systemLabel.width))
            leftPadding: -2 // the space between label and content
            text: badge.bubble.content
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.pixelSize: 13
            color: AppTheme.secondaryText
        }
    }
    HoverHandler { id: badgeHover }
    ToolTip.visible: badgeHover.hovered && visible
    ToolTip.delay: AppTheme.tooltipDelayMs
    ToolTip.text: badge.bubble.presentation.timeText
}
