pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import VeskChat

// What ChatPage shows once its chat exists: the accent bar (back, the
// conversation's picture and name, or the search bar while searching), the
// pane's shared body (ChatPaneBody) and the input bar (or the locked bar).
ColumnLayout {
    id: column

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    signal backRequested()
    signal detailsRequested()
    spacing: 0

    function clearSearch() { header.searchBar.field.clear() }
    function focusComposer() { inputBar.focusField() }

    ChatPaneHeader {
        id: header
        objectName: "topBar"
        chat: column.chat
        controller: column.controller
        implicitHeight: 60
        color: AppTheme.brandBlue
        leftInset: 12
        rightInset: 8
        titleRow.spacing: 10

        AppBackButton {
            objectName: "backButton"
            light: true
            onClicked: column.backRequested()
        }
        // A pale ring keeps a letter avatar apart from the accent bar.
        Rectangle {
            implicitWidth: 44
            implicitHeight: 44
            radius: 22
            color: Qt.rgba(1, 1, 1, 0.35)
            UserAvatar {
                anchors.centerIn: parent
                radius: 20
                imageUrl: column.chat.conversationAvatarUrl
                name: column.chat.conversationName
            }
        }
        Text {
            objectName: "chatName"
            Layout.fillWidth: true
            text: column.chat.conversationName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.bold: true
            font.pixelSize: 16
            color: "white"
        }
        HeaderButton {
            objectName: "infoButton"
            light: true
            iconName: "info"
            tip: "Thông tin"
            onClicked: column.detailsRequested()
        }
        // No operation of its own is defined for a group's settings: it
        // opens the same details screen, where the group is managed.
        HeaderButton {
            objectName: "settingsButton"
            light: true
            visible: column.chat.isGroup
            iconName: "settings"
            tip: "Cài đặt nhóm"
            onClicked: column.detailsRequested()
        }

        // The search takes the keyboard as soon as it opens. It steps and
        // closes with its buttons only: keys in the field are the field's.
        searchBar.onVisibleChanged: if (header.searchBar.visible) header.searchBar.field.forceActiveFocus()
        searchBar.keysStep: false
        searchBar.spacing: 6
        searchBar.light: true
        searchBar.leadingItems: AppBackButton {
            objectName: "searchBackButton"
            Accessible.name: "Đóng tìm kiếm"
            light: true
            onClicked: column.controller.closeSearch()
        }
        searchBar.field.Layout.preferredHeight: 40
        searchBar.field.placeholderText: "Tìm kiếm..."
        searchBar.field.Accessible.name: "Tìm kiếm tin nhắn"
        searchBar.field.placeholderTextColor: Qt.rgba(1, 1, 1, 0.7)
        searchBar.field.leftPadding: 36
        searchBar.field.color: "white"
        searchBar.field.background: Rectangle {
            radius: 20
            color: Qt.rgba(1, 1, 1, 0.15)
            AppIcon {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: "white"
            }
        }
        searchBar.counter.color: "white"
        // The steps show no tooltips here, as on a touch screen.
        searchBar.olderButton.tip: ""
        searchBar.newerButton.tip: ""
    }

    ChatPaneBody {
        Layout.fillWidth: true
        Layout.fillHeight: true
        chat: column.chat
        controller: column.controller
        actions: column.actions
        compact: true
        // A tap on the messages puts the keyboard away.
        onMessagesTapped: column.forceActiveFocus()
    }

    LockedBar {
        objectName: "lockedBar"
        Layout.fillWidth: true
        visible: !column.chat.search.isSearching && column.chat.isLocked
    }

    CompactInputBar {
        id: inputBar
        Layout.fillWidth: true
        visible: !column.chat.search.isSearching && !column.chat.isLocked
        chat: column.chat
    }
}
