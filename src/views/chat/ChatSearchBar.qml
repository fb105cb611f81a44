import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The search of an open conversation, in place of the header's title row
// while it is open: what leads it (a layout's own), the field, the match
// counter and the steps to older and newer matches. Each layout gives its
// look (the field's, the counter's colour, `light` buttons) and may add a
// closing button after the steps.
RowLayout {
    id: bar

    required property ChatVM chat
    required property ChatPaneController controller
    // The layout's items before the field.
    property alias leadingItems: leading.data
    // Enter and Shift+Enter in the field step through the matches and Escape
    // closes the search.
    property bool keysStep: true
    // The buttons on the accent bar.
    property bool light: false
    readonly property alias field: searchField
    readonly property alias counter: counter
    readonly property alias olderButton: olderButton
    readonly property alias newerButton: newerButton

    RowLayout {
        id: leading
        spacing: 0
    }
    TextField {
        id: searchField
        objectName: "searchField"
        Layout.fillWidth: true
        Accessible.name: placeholderText
        Accessible.searchEdit: true
        font.pixelSize: 14
        color: AppTheme.text
        onTextChanged: bar.chat.search.search(text)
        Keys.onPressed: event => {
            event.accepted = bar.keysStep && bar.controller.searchKey(event.key, event.modifiers)
        }
    }
    Text {
        id: counter
        objectName: "searchCounter"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: bar.chat.search.searchLabel
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: AppTheme.secondaryText
    }
    HeaderButton {
        id: olderButton
        objectName: "searchOlderButton"
        light: bar.light
        iconName: "keyboard_arrow_up"
        tip: "Cũ hơn"
        Accessible.name: "Cũ hơn"
        enabled: bar.chat.search.searchTotal > 0
        onClicked: bar.chat.search.searchPrevious()
    }
    HeaderButton {
        id: newerButton
        objectName: "searchNewerButton"
        light: bar.light
        iconName: "keyboard_arrow_down"
        tip: "Mới hơn"
        Accessible.name: "Mới hơn"
        enabled: bar.chat.search.searchTotal > 0
        onClicked: bar.chat.search.searchNext()
    }
}
