pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskChat

// The quick switcher (Ctrl+K): a search field over the conversations and the
// directory, the best matches first, one row chosen with the arrow keys and
// opened with Enter or a click; Escape closes it and the focus goes back
// where it was.
Item {
    id: root
    // Receives the chosen conversation's id; the home layout passes its
    // openConversation. Without it the conversation's own screen opens.
    property var openConversation: null
    // For tests.
    property alias controller: controller
    readonly property alias shown: controller.shown

    function open() { controller.show() }

    QuickSwitcherController {
        id: controller
        objectName: "quickSwitcherController"
        app: App
        window: root.Window.window
        onConversationChosen: id => root.openConversation ? root.openConversation(id) : controller.openChatScreen(id)
    }

    Connections {
        target: App.dialogs
        function onDismissed() { controller.hide() }
    }

    // A dialog for its title: a screen reader names the window it opens.
    Dialog {
        id: popup
        objectName: "quickSwitcher"
        title: "Chuyển nhanh"
        header: null
        footer: null
        parent: Overlay.overlay
        visible: controller.shown
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(560, (parent ? parent.width : 560) - 32)
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: 72
        padding: 0
        Overlay.modal: Rectangle { color: "#661E293B" }
        background: Rectangle {
            color: AppTheme.surface
            radius: 16
            border.color: AppTheme.outline
        }
        onOpened: field.forceActiveFocus()
        onClosed: controller.hide()

        Column {
            width: popup.availableWidth
            spacing: 0

            Item {
                width: parent.width
                height: field.height + 24
                AppTextField {
                    id: field
                    objectName: "quickSwitcherField"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 12
                    focus: true
                    placeholderText: "Tìm cuộc trò chuyện hoặc người…"
                    leadingIcon: "search"
                    text: controller.searchText
                    onTextEdited: controller.searchText = text
                    Keys.onPressed: event => { event.accepted = controller.key(event.key, event.modifiers) }
                    Accessible.name: "Tìm cuộc trò chuyện hoặc người"
                    // The chosen row, for a screen reader that follows the
                    // field rather than the list.
                    Accessible.description: controller.currentName
                }
            }

            Rectangle { width: parent.width; height: 1; color: AppTheme.outline }

            ListView {
                id: list
                objectName: "quickSwitcherList"
                width: parent.width
                height: Math.min(contentHeight, 8 * 56) + (count > 0 ? 12 : 0)
                topMargin: count > 0 ? 6 : 0
                bottomMargin: count > 0 ? 6 : 0
                visible: count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: false
                keyNavigationEnabled: false
                model: controller.results
                currentIndex: controller.currentIndex
                ScrollBar.vertical: ScrollBar {}
                Accessible.role: Accessible.List
                Accessible.name: "Kết quả"

                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string kind
                    required property string name
                    required property string detail
                    required property string avatarUrl
                    required property string accessibleName
                    readonly property bool chosen: row.index === controller.currentIndex
                    readonly property bool isPerson: row.kind === "contact"
                    objectName: "quickSwitcherRow"
                    width: ListView.view.width - 12
                    x: 6
                    height: 56
                    radius: 10
                    color: row.chosen ? AppTheme.lightBlue : hover.hovered ? AppTheme.surfaceHighest : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.accessibleName
                    Accessible.selectable: true
                    Accessible.selected: row.chosen

                    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: controller.activate(row.index) }

                    UserAvatar {
                        id: avatar
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        radius: 18
                        imageUrl: row.avatarUrl
                        name: row.name
                    }
                    Column {
                        anchors.left: avatar.right
                        anchors.leftMargin: 12
                        anchors.right: kindIcon.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.name
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.bold: true
                            color: row.chosen ? AppTheme.darkBlue : AppTheme.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            visible: row.detail !== ""
                            width: parent.width
                            text: row.detail
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: AppTheme.secondaryText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            wrapMode: Text.NoWrap
                        }
                    }
                    AppIcon {
                        id: kindIcon
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.isPerson ? "person_outline" : "chat_bubble_outline"
                        size: 18
                        color: row.chosen ? AppTheme.brandBlue : AppTheme.hint
                    }
                }
            }

            Text {
                objectName: "quickSwitcherEmpty"
                visible: controller.noResults
                width: parent.width
                height: visible ? 56 : 0
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: "Không tìm thấy kết quả"
                textFormat: Text.PlainText
                color: AppTheme.secondaryText
                font.pixelSize: 14
            }
        }
    }
}
