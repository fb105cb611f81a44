pragma ComponentBehavior: Bound

import QtQuick
import QtQml.Models
import VeskChat

// The reaction chips under a message: drawn as one item (ReactionChips), and
// each chip a button of its own for assistive tools, named by its emoji and
// count and pressed to toggle the user's reaction.
ReactionChips {
    id: chips

    // The chips read as one group of what they show.
    Accessible.role: Accessible.Grouping
    Accessible.name: chips.message.spokenReactions
    visible: count > 0

    // Not an item itself: a row without reactions adds nothing to the scene.
    Instantiator {
        active: chips.count > 0
        model: active ? chips.message.reactions : []
        delegate: Item {
            id: chip
            parent: chips
            required property int index
            required property var modelData
            readonly property rect box: chips.count > index ? chips.chipRect(index) : Qt.rect(0, 0, 0, 0)
            objectName: "reactionChip"
            x: box.x
            y: box.y
            width: box.width
            height: box.height
            Accessible.role: Accessible.Button
            Accessible.name: chip.modelData.text
            Accessible.checkable: true
            Accessible.checked: chip.modelData.hasReacted
            // No Tab stop of its own: Enter and the menu act on the focused message.
            Accessible.focusable: false
            Accessible.onPressAction: if (chips.interactive) chips.tapped(chip.modelData.emoji)
        }
    }
}
