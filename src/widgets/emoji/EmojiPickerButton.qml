import QtQuick
import VeskChat

// The composer's emoji button. Its pop-over picker puts the chosen emoji into
// `textField` at the cursor, replacing a selection, remembers it as recent,
// then emits inserted(). The picker stays open for more; a click outside it
// or on the button closes it.
Item {
    id: button
    // The field that receives the emoji: a TextArea, TextField or TextEdit.
    property Item textField
    property EmojiRecents recents: App.emojiRecents
    property DialogService dialogs: App.dialogs
    readonly property bool open: popover.visible
    // The picker's grid: its tab, search and tone.
    readonly property alias pickerModel: emojiModel
    signal inserted(string emoji)

    function toggle() { popover.toggle() }

    implicitWidth: 36
    implicitHeight: 36

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: hover.hovered || button.open ? AppTheme.surfaceHighest : "transparent"
    }
    AppIcon {
        anchors.centerIn: parent
        name: "emoji_emotions"
        size: 22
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
    AppToolTip { visible: hover.hovered && !button.open; text: "Biểu tượng cảm xúc" }
    Accessible.role: Accessible.Button
    Accessible.name: "Biểu tượng cảm xúc"
    Accessible.onPressAction: popover.toggle()

    EmojiPickerModel {
        id: emojiModel
        recents: button.recents
    }
    AppPopover {
        id: popover
        objectName: "emojiPopover"
        anchorItem: button
        dialogs: button.dialogs
        width: 360
        height: 400
        cornerRadius: 16
        // The picker is made on the first opening, not with the composer,
        // and kept: most chats are opened and left without it.
        property LazyPart picker: null
        // Each opening starts on the recent tab, read afresh.
        onAboutToShow: {
            if (picker)
                picker.active = true
            emojiModel.showRecent()
        }
        // Holds no id: an id would have the contentItem made at once, where
        // Qt Quick Controls defer it.
        contentItem: Item {
            LazyPart {
                active: false
                file: Qt.resolvedUrl("EmojiPicker.qml")
                initialProperties: () => ({ objectName: "emojiPicker", model: emojiModel, focus: true })
                // The keys go to the picker's grid while it is open.
                focus: true
                anchors.centerIn: parent
                width: 360
                height: 360
                Component.onCompleted: popover.picker = this
            }
        }
    }
    Connections {
        target: popover.picker ? popover.picker.item as EmojiPicker : null
        function onChosen(row: int) {
            const emoji = emojiModel.insertInto(button.textField, row)
            if (emoji !== "")
                button.inserted(emoji)
        }
    }
}
