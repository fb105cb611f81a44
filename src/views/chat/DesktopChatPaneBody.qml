pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import VeskChat

// What DesktopChatPane shows once its chat exists: the header (the
// conversation's picture, name, presence and subtitle, or the search bar),
// the pane's shared body (ChatPaneBody) and the composer, which takes files
// dropped anywhere on the pane.
ColumnLayout {
    id: column

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    signal infoRequested()
    spacing: 0

    function focusSearch() { header.searchBar.field.forceActiveFocus() }
    function clearSearch() { header.searchBar.field.clear() }
    function focusComposer() { composer.focusField() }

    ChatPaneHeader {
        id: header
        chat: column.chat
        controller: column.controller
        implicitHeight: 64
        color: AppTheme.surface
        underlined: true
        titleRow.spacing: 12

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

        searchBar.spacing: 8
        searchBar.leadingItems: AppIcon { name: "search"; size: 20 }
        searchBar.field.placeholderText: "Tìm trong cuộc trò chuyện"
        searchBar.field.background: null
        // After the steps, the bar's own children: a button that closes it.
        searchBar.data: HeaderButton {
            objectName: "searchCloseButton"
            iconName: "close"
            tip: "Đóng (Esc)"
            Accessible.name: "Đóng tìm kiếm"
            onClicked: column.controller.closeSearch()
        }
    }

    ChatPaneBody {
        id: body
        Layout.fillWidth: true
        Layout.fillHeight: true
        chat: column.chat
        controller: column.controller
        actions: column.actions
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
        overlayArea: body.messageList
    }
}
