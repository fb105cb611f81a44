pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// The quick-reaction button of a message's hover strip: a round add-reaction
// icon whose pill pop-over offers five reactions. Choosing one closes the
// pop-over first, then calls the callback with the emoji.
Item {
    id: button
    property DialogService dialogs: App.dialogs
    readonly property bool open: popover.visible
    // Called with the chosen emoji. It is taken when the pop-over opens and
    // called after it has closed: closing it may take away whatever set the
    // callback (a hover strip that shows only while it is open), and a list
    // may reuse the strip's row, a pooled delegate, for another message while
    // it is open.
    property var callback: null
    property var openedCallback: null

    function toggle() { popover.toggle() }
    function choose(emoji: string) {
        const chosen = button.openedCallback
        button.openedCallback = null
        popover.close()
        if (chosen)
            chosen(emoji)
    }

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
    activeFocusOnTab: true
    Keys.onReturnPressed: popover.toggle()
    Keys.onEnterPressed: popover.toggle()
    Keys.onSpacePressed: popover.toggle()
    FocusRing { radius: width / 2 + 2 }
    AppToolTip { visible: hover.hovered && !button.open; text: "Thả cảm xúc" }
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
        onAboutToShow: button.openedCallback = button.callback
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                Repeater {
                    model: EmojiSet.quickReactions
                    ReactionEmoji {
                        required property string modelData
                        required property int index
                        // The keyboard starts on the first reaction.
                        focus: index === 0
                        objectName: "reactionEmoji"
                        emoji: modelData
                        onTapped: button.choose(modelData)
                    }
                }
            }
        }
    }
}
