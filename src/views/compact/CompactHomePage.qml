pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// "/home" in the compact layout: the three side panes, one at a time, with a
// navigation bar at the foot. The panes get no open-conversation callback,
// so opening a conversation (or a contact's chat) pushes the "/chat" route.
Page {
    id: page
    // Its title names the page for assistive tools.
    title: "Trang chủ"
    objectName: "compactHomePage"

    property int currentIndex: 0

    background: Rectangle { color: AppTheme.windowBackground }

    QuickSwitcher { id: switcher }
    Shortcut {
        sequence: "Ctrl+K"
        onActivated: switcher.open()
    }

    StackLayout {
        objectName: "sidePane"
        anchors.fill: parent
        currentIndex: page.currentIndex

        ConversationListPage {}
        ContactsPage { objectName: "contactsPage" }
        ProfilePage { objectName: "accountPage" }
    }

    footer: Rectangle {
        objectName: "navigationBar"
        implicitHeight: 64
        color: AppTheme.surface

        Rectangle { width: parent.width; height: 1; color: AppTheme.outline }

        RowLayout {
            anchors.fill: parent
            anchors.topMargin: 1
            spacing: 0
            Repeater {
                model: [
                    { label: "Tin nhắn", icon: "chat_bubble_outline", selectedIcon: "chat_bubble" },
                    { label: "Danh bạ", icon: "contacts", selectedIcon: "contacts" },
                    { label: "Tài khoản", icon: "person_outline", selectedIcon: "person" }
                ]
                delegate: TabButton {
                    id: destination
                    // A tab for assistive tools, as it is to the eye; Qt 6.4 lets a control's own
                    // role win over one set here, so the control is a TabButton, bare.
                    checkable: false
                    padding: 0
                    required property var modelData
                    required property int index
                    readonly property bool selected: page.currentIndex === destination.index
                    objectName: "navigationItem" + destination.index
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selectable: true
                    Accessible.selected: selected
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    focusPolicy: Qt.TabFocus
                    FocusRing { radius: 12 }
                    onClicked: page.currentIndex = destination.index
                    contentItem: Column {
                        spacing: 2
                        topPadding: 8
                        Rectangle {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 56
                            height: 28
                            radius: 14
                            color: destination.selected ? AppTheme.lightBlue : "transparent"
                            AppIcon {
                                anchors.centerIn: parent
                                name: destination.selected ? destination.modelData.selectedIcon : destination.modelData.icon
                                size: 22
                                color: destination.selected ? AppTheme.darkBlue : AppTheme.secondaryText
                            }
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: destination.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.bold: destination.selected
                            color: destination.selected ? AppTheme.darkBlue : AppTheme.secondaryText
                        }
                    }
                    background: null
                }
            }
        }
    }
}
