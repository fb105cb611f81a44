pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// What ChatPage shows once its chat exists: the accent bar (the header, or
// the search bar while searching), the connection banner, the pinned
// messages, the message list, the typing line and the input bar (or the
// locked bar).
ColumnLayout {
    id: column

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    signal backRequested()
    signal detailsRequested()
    spacing: 0

    function clearSearch() { searchField.clear() }
    function focusComposer() { inputBar.focusField() }

    Rectangle {
        objectName: "topBar"
        Layout.fillWidth: true
        Layout.preferredHeight: 60
        color: AppTheme.brandBlue

        RowLayout {
            objectName: "titleRow"
            visible: !column.chat.search.isSearching
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 10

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
            CompactBarButton {
                objectName: "infoButton"
                iconName: "info"
                tip: "Thông tin"
                onClicked: column.detailsRequested()
            }
            // No operation of its own is defined for a group's settings: it
            // opens the same details screen, where the group is managed.
            CompactBarButton {
                objectName: "settingsButton"
                visible: column.chat.isGroup
                iconName: "settings"
                tip: "Cài đặt nhóm"
                onClicked: column.detailsRequested()
            }
        }

        RowLayout {
            objectName: "searchBar"
            visible: column.chat.search.isSearching
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 6
            onVisibleChanged: if (visible) searchField.forceActiveFocus()

            AppBackButton {
                objectName: "searchBackButton"
                Accessible.name: "Đóng tìm kiếm"
                light: true
                onClicked: column.controller.closeSearch()
            }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                placeholderText: "Tìm kiếm..."
                Accessible.name: "Tìm kiếm tin nhắn"
                Accessible.searchEdit: true
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.7)
                leftPadding: 36
                font.pixelSize: 14
                color: "white"
                background: Rectangle {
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
                onTextChanged: column.chat.search.search(text)
            }
            Text {
                objectName: "searchCounter"
                text: column.chat.search.searchLabel
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "white"
            }
            CompactBarButton {
                objectName: "searchOlderButton"
                Accessible.name: "Cũ hơn"
                iconName: "keyboard_arrow_up"
                enabled: column.chat.search.searchTotal > 0
                onClicked: column.chat.search.searchPrevious()
            }
            CompactBarButton {
                objectName: "searchNewerButton"
                Accessible.name: "Mới hơn"
                iconName: "keyboard_arrow_down"
                enabled: column.chat.search.searchTotal > 0
                onClicked: column.chat.search.searchNext()
            }
        }
    }

    ConnectionBanner { Layout.fillWidth: true }

    PinnedMessagesBar {
        objectName: "pinnedBar"
        Layout.fillWidth: true
        visible: column.chat.timeline.pinnedCount > 0
        // The pinned list's model derives from a helper base the type
        // information does not describe.
        // qmllint disable type
        model: column.chat.timeline.pinnedModel
        // qmllint enable type
        canUnpin: !column.chat.isLocked
        onJump: messageId => column.controller.jumpToMessage(messageId)
        onUnpin: messageId => { if (!column.chat.isLocked) column.actions.togglePin(messageId) }
    }

    ChatMessageList {
        id: messageList
        Layout.fillWidth: true
        Layout.fillHeight: true
        chat: column.chat
        controller: column.controller
        actions: column.actions
        compact: true

        // A tap on the messages puts the keyboard away.
        TapHandler {
            onTapped: column.forceActiveFocus()
        }
    }

    Text {
        objectName: "typingLine"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.bottomMargin: 2
        visible: text !== ""
        text: column.chat.timeline.typingText
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.italic: true
        color: AppTheme.secondaryText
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
