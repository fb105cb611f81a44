pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// What DesktopChatPane shows once its chat exists: header (or the search
// bar), connection banner, pinned messages, the message list, the typing line
// and the composer.
ColumnLayout {
    id: column

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    signal infoRequested()
    spacing: 0

    function focusSearch() { searchField.forceActiveFocus() }
    function clearSearch() { searchField.clear() }
    function focusComposer() { composer.focusField() }

    // Header: the title row, or the search bar while searching.
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 64
        color: AppTheme.surface

        RowLayout {
            objectName: "titleRow"
            visible: !column.chat.search.isSearching
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 12

            UserAvatar {
                radius: 20
                imageUrl: column.controller.avatarUrl
                name: column.controller.title
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "chatName"
                    Layout.fillWidth: true
                    text: column.controller.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.bold: true
                    font.pixelSize: 15
                    color: AppTheme.text
                }
                Row {
                    visible: column.controller.isLoaded
                    spacing: 6
                    Rectangle {
                        objectName: "presenceDot"
                        visible: column.controller.showsPresence
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: column.controller.otherOnline ? AppTheme.success : AppTheme.hint
                    }
                    Text {
                        objectName: "chatSubtitle"
                        text: column.controller.subtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: AppTheme.secondaryText
                    }
                }
            }
            HeaderButton {
                objectName: "searchButton"
                iconName: "search"
                tip: "Tìm kiếm (Ctrl+F)"
                Accessible.name: "Tìm kiếm tin nhắn"
                onClicked: column.controller.openSearch()
            }
            HeaderButton {
                objectName: "infoButton"
                iconName: "info"
                tip: "Thông tin"
                onClicked: column.infoRequested()
            }
        }

        RowLayout {
            objectName: "searchBar"
            visible: column.chat.search.isSearching
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 12
            spacing: 8

            AppIcon { name: "search"; size: 20 }
            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Tìm trong cuộc trò chuyện"
                Accessible.name: placeholderText
                Accessible.searchEdit: true
                background: null
                font.pixelSize: 14
                color: AppTheme.text
                onTextChanged: column.chat.search.search(text)
                Keys.onPressed: event => { event.accepted = column.controller.searchKey(event.key, event.modifiers) }
            }
            Text {
                objectName: "searchCounter"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: column.chat.search.searchLabel
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: AppTheme.secondaryText
            }
            HeaderButton {
                objectName: "searchOlderButton"
                iconName: "keyboard_arrow_up"
                tip: "Cũ hơn"
                enabled: column.chat.search.searchTotal > 0
                onClicked: column.chat.search.searchPrevious()
            }
            HeaderButton {
                objectName: "searchNewerButton"
                iconName: "keyboard_arrow_down"
                tip: "Mới hơn"
                enabled: column.chat.search.searchTotal > 0
                onClicked: column.chat.search.searchNext()
            }
            HeaderButton {
                objectName: "searchCloseButton"
                iconName: "close"
                tip: "Đóng (Esc)"
                Accessible.name: "Đóng tìm kiếm"
                onClicked: column.controller.closeSearch()
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.outline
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
    }

    Text {
        objectName: "typingLine"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        visible: text !== ""
        text: column.chat.timeline.typingText
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.italic: true
        color: AppTheme.secondaryText
    }

    // The composer, or in a locked conversation the locked bar.
    DesktopComposer {
        id: composer
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        chat: column.chat
        paneKeys: (key, modifiers) => column.controller.paneKey(key, modifiers)
    }

    // Files dropped anywhere on the pane are sent; the overlay covers the
    // message list.
    FileDropArea {
        parent: column.parent
        anchors.fill: parent
        z: 50
        chat: column.chat
        overlayArea: messageList
    }
}
