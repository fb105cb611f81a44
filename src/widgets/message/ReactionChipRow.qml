pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// The reaction chips under a message, wrapping at the bubble's width limit;
// a few chips take only their own width, measured as one line of them.
// Made only for messages with reactions.
Item {
    id: chipRow
    property MessageBubble bubble
    width: Math.min(chipRow.bubble.bubbleMax, oneLineWidth)
    // The chips side by side on one line.
    property real oneLineWidth: 0
    function measure() {
        let total = 0
        for (let i = 0; i < chipRepeater.count; ++i) {
            const chip = chipRepeater.itemAt(i)
            if (chip)
                total += (total > 0 ? chips.spacing : 0) + chip.implicitWidth
        }
        oneLineWidth = total
    }
    height: chips.implicitHeight
    Flow {
        id: chips
        width: parent.width
        spacing: 4
        Repeater {
            id: chipRepeater
            model: chipRow.bubble.presentation.reactionChips
            onItemAdded: chipRow.measure()
            onItemRemoved: chipRow.measure()
            ReactionChip {
                required property var modelData
                text: modelData.text
                hasReacted: modelData.hasReacted
                interactive: chipRow.bubble.reactionsInteractive
                onTapped: chipRow.bubble.reactionTapped(modelData.emoji)
            }
        }
    }
}
