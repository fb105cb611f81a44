pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// The reaction chips under a message, wrapping at the bubble's width limit;
// the hidden row measures them on one line so that a few chips take only
// their own width. Made only for messages with reactions.
Item {
    id: chipRow
    property MessageBubble bubble
    width: Math.min(chipRow.bubble.bubbleMax, oneLine.implicitWidth)
    height: chips.implicitHeight
    Flow {
        id: chips
        width: parent.width
        spacing: 4
        Repeater {
            model: chipRow.bubble.presentation.reactionChips
            ReactionChip {
                required property var modelData
                text: modelData.text
                hasReacted: modelData.hasReacted
                interactive: chipRow.bubble.reactionsInteractive
                onTapped: chipRow.bubble.reactionTapped(modelData.emoji)
            }
        }
    }
    Row {
        id: oneLine
        visible: false
        spacing: 4
        Repeater {
            model: chipRow.bubble.presentation.reactionChips
            ReactionChip { required property var modelData; text: modelData.text }
        }
    }
}
