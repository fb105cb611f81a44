pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The main window once signed in: the navigation rail, the side pane, the
// open conversation (or the empty state) and the conversation's information.
Page {
    id: page
    // For scenes and tests that put the page in a given state.
    property alias controller: controller

    background: Rectangle { color: AppTheme.windowBackground }

    DesktopHomeController {
        id: controller
        objectName: "homeController"
        conversations: App.conversations
        selection: App.selectedConversation
        currentUser: App.currentUser
        dialogs: App.dialogs
        toast: AppToast
        window: page.Window.window
    }
    LaunchRequests {
        launch: App.launch
        conversations: App.conversations
        toast: AppToast
        window: page.Window.window
        onConversationRequested: id => controller.openConversation(id)
    }
    HomeNotifications {
        conversations: App.conversations
        currentUser: App.currentUser
        launch: App.launch
        window: page.Window.window
    }

    QuickSwitcher {
        id: switcher
        openConversation: id => controller.openConversation(id)
    }
    Shortcut {
        sequence: "Ctrl+K"
        onActivated: switcher.open()
    }

    component Divider: Rectangle {
        Layout.fillHeight: true
        implicitWidth: 1
        color: AppTheme.outline
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        NavigationRail {
            Layout.fillHeight: true
            avatarUrl: App.currentUser.avatarUrl
            displayName: controller.displayName
            currentIndex: controller.selectedDestination
            unreadBadge: controller.unreadBadge
            onAvatarTapped: controller.changeAvatar()
            onDestinationSelected: index => controller.selectedDestination = index
        }

        Divider {}

        // Every page stays alive, so each keeps its scroll position and input
        // while another one is shown.
        StackLayout {
            objectName: "sidePane"
            Layout.fillHeight: true
            Layout.fillWidth: false
            Layout.preferredWidth: 340
            currentIndex: controller.selectedDestination

            ConversationListPage {
                selectedId: controller.openConversationId
                openConversation: id => controller.openConversation(id)
            }
            ContactsPage {
                objectName: "contactsPage"
                openConversation: id => controller.openConversation(id)
            }
            ProfilePage { objectName: "accountPage" }
        }

        Divider {}

        Item {
            objectName: "chatArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            // One pane per open conversation: another id builds a fresh pane.
            Repeater {
                model: controller.hasOpenConversation ? [controller.openConversationId] : []
                delegate: DesktopChatPane {
                    required property string modelData
                    objectName: "chatPane"
                    width: parent ? parent.width : 0
                    height: parent ? parent.height : 0
                    conversationId: modelData
                    onToggleInfo: controller.toggleInfo()
                }
            }

            Column {
                objectName: "emptyState"
                visible: !controller.hasOpenConversation
                anchors.centerIn: parent
                spacing: 16
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/qt/qml/VeskChat/assets/logo.png"
                    width: 120
                    fillMode: Image.PreserveAspectFit
                    sourceSize.width: 240
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Chọn một cuộc trò chuyện để bắt đầu"
                    textFormat: Text.PlainText
                    color: AppTheme.secondaryText
                    font.pixelSize: 15
                }
            }
        }

        Divider { visible: controller.infoPanelShown }

        Rectangle {
            objectName: "infoPanel"
            visible: controller.infoPanelShown
            Layout.fillHeight: true
            Layout.fillWidth: false
            Layout.preferredWidth: 300
            color: AppTheme.windowBackground

            RowLayout {
                id: infoHeader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.leftMargin: 20
                anchors.rightMargin: 12
                height: 64
                Text {
                    Layout.fillWidth: true
                    text: "THÔNG TIN"
                    textFormat: Text.PlainText
                    color: AppTheme.brandBlue
                    font.family: AppTheme.titleFontFamily
                    font.pixelSize: 20
                    font.bold: true
                }
                AbstractButton {
                    id: closeInfo
                    objectName: "closeInfoButton"
                    implicitWidth: 36
                    implicitHeight: 36
                    contentItem: AppIcon { name: "close"; size: 22 }
                    background: Rectangle { radius: 18; color: closeInfo.hovered ? AppTheme.surfaceHighest : "transparent" }
                    AppToolTip { visible: closeInfo.hovered; text: "Đóng" }
                    Accessible.name: "Đóng thông tin"
                    onClicked: controller.infoOpen = false
                }
            }
            Rectangle { anchors.top: infoHeader.bottom; width: parent.width; height: 1; color: AppTheme.outline }

            // The conversation's information fills this area while the column
            // is open. It follows the selected conversation rather than the
            // open one: a group the user leaves goes from the list (and the
            // column hides) before the server's answer to the leave arrives,
            // and the panel must still be there to hear it.
            Item {
                objectName: "infoBody"
                anchors.top: infoHeader.bottom
                anchors.topMargin: 1
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom

                Repeater {
                    model: controller.infoOpen && App.selectedConversation.conversationId !== ""
                        ? [App.selectedConversation.conversationId] : []
                    delegate: ConversationInfoView {
                        id: infoView
                        required property string modelData
                        objectName: "conversationInfo"
                        width: parent ? parent.width : 0
                        height: parent ? parent.height : 0
                        conversationId: modelData
                        onSearchRequested: { if (infoView.chat) infoView.chat.search.startSearch() }
                        onLeftGroup: controller.closeConversation()
                    }
                }
            }
        }
    }
}
