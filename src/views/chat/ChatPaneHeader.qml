import QtQuick
import QtQuick.Layouts
import VeskChat

// The bar at the top of an open conversation: the title row, or the search
// bar while the conversation is searched. Each layout declares its own: the
// bar's colour and height, the title row's items (its children) and the
// search bar's look.
Rectangle {
    id: header

    required property ChatVM chat
    required property ChatPaneController controller
    // The title row's items.
    default property alias titleItems: titleRow.data
    readonly property alias titleRow: titleRow
    readonly property alias searchBar: searchBar
    // Both rows keep these from the bar's edges.
    property real leftInset: 16
    property real rightInset: 12
    // A line along the bottom edge, between a light bar and the messages.
    property bool underlined: false

    Layout.fillWidth: true
    Layout.preferredHeight: implicitHeight

    RowLayout {
        id: titleRow
        objectName: "titleRow"
        visible: !header.chat.search.isSearching
        anchors.fill: parent
        anchors.leftMargin: header.leftInset
        anchors.rightMargin: header.rightInset
    }

    ChatSearchBar {
        id: searchBar
        objectName: "searchBar"
        visible: header.chat.search.isSearching
        anchors.fill: parent
        anchors.leftMargin: header.leftInset
        anchors.rightMargin: header.rightInset
        chat: header.chat
        controller: header.controller
    }

    Rectangle {
        visible: header.underlined
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.outline
    }
}
