pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// The quick-reaction button of a message's hover strip: a round add-reaction
// icon whose pill pop-over offers five reactions. Choosing one closes the
// pop-over first, then reports the emoji through picked().
Item {
    id: button
    property DialogService dialogs: App.dialogs
    readonly property bool open: popover.visible
    signal picked(string emoji)

    function toggle() { popover.toggle() }

    implicitWidth: 28
    implicitHeight: 28

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered || button.open ? AppTheme.surfaceHighest : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        name: "add_reaction"
        size: 18
        color: button.open ? AppTheme.brandBlue : AppTheme.hint
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler { onTapped: popover.toggle() }
    ToolTip.visible: hover.hovered && !button.open
    ToolTip.delay: AppTheme.tooltipDelayMs
    ToolTip.text: "Thả cảm xúc"
    Accessible.role: Accessible.Button
    Accessible.name: "Thả cảm xúc"
    Accessible.onPressAction: popover.toggle()

    AppPopover {
        id: popover
        objectName: "reactionPopover"
        anchorItem: button
        dialogs: button.dialogs
        width: 222
        height: 52
        cornerRadius: 26
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: EmojiSet.quickReactions
                    ReactionEmoji {
                        required property string modelData
                        objectName: "reactionEmoji"
                        emoji: modelData
                        onTapped: {
                            popover.close()
                            button.picked(modelData)
                        }
                    }
                }
            }
        }
    }
}
