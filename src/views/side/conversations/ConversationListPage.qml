pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The side pane's conversation list: title with the create-group and
// join-group buttons, the connection banner, the search field and the list
// (or its loading, error or empty state). The home layout keeps the pane
// alive, so the search text and the scroll position survive other panes.
Page {
    id: page
    objectName: "conversationListPage"
    // The conversation shown in the chat pane, for the highlight.
    property string selectedId
    // Shows a conversation (by id) in the chat pane.
    property var openConversation: null
    readonly property alias controller: controller

    background: Rectangle { color: AppTheme.windowBackground }

    ConversationListPageController {
        id: controller
        objectName: "conversationListController"
        conversations: App.conversations
        model: App.conversationModel
        onlineUsers: App.onlineUsers
        currentUser: App.currentUser
        drafts: App.drafts
        mainApp: App.mainApp
        dialogs: App.dialogs
        api: App.api
        toast: AppToast
        openCallback: page.openConversation
    }

    component PaneIconButton: ToolButton {
        id: button
        property string iconName
        property string tip
        implicitWidth: 40
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        FocusRing { radius: width / 2 + 2 }
        AppToolTip { visible: button.hovered; text: button.tip }
        Accessible.name: tip
        contentItem: AppIcon { name: button.iconName; size: 22; color: AppTheme.brandBlue }
        background: Rectangle { radius: width / 2; color: button.hovered ? AppTheme.outline : "transparent" }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 2
            Text {
                objectName: "homeTitle"
                Layout.fillWidth: true
                text: "TIN NHẮN"
                textFormat: Text.PlainText
                font.family: AppTheme.titleFontFamily
                font.pixelSize: 20
                font.bold: true
                font.letterSpacing: 0.3
                color: AppTheme.brandBlue
            }
            PaneIconButton {
                objectName: "createGroupButton"
                iconName: "add_comment"
                tip: "Tạo nhóm"
                onClicked: controller.createGroup()
            }
            PaneIconButton {
                objectName: "joinSourceButton"
                iconName: "group_add"
                tip: "Tham gia nhóm trao đổi"
                onClicked: controller.joinSourceGroup()
            }
        }

        ConnectionBanner { Layout.fillWidth: true }

        AppTextField {
            objectName: "conversationSearch"
            Layout.fillWidth: true
            Layout.margins: 12
            Layout.topMargin: 4
            placeholderText: "Tìm kiếm..."
            Accessible.name: "Tìm kiếm cuộc trò chuyện"
            leadingIcon: "search"
            onTextChanged: controller.search(text)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Made only while loading: a stopped indicator of the style fades out over a
            // quarter second, unseen here, drawing a frame of the window each time.
            Repeater {
                model: controller.body === ConversationListPageController.Loading ? 1 : 0
                BusyIndicator {
                    objectName: "listLoading"
                    anchors.centerIn: parent
                    running: true
                }
            }

            AppErrorView {
                objectName: "listError"
                anchors.fill: parent
                visible: controller.body === ConversationListPageController.Error
                message: controller.errorText
                onRetry: controller.retry()
            }

            Column {
                objectName: "listEmpty"
                anchors.centerIn: parent
                visible: controller.body === ConversationListPageController.Empty
                spacing: 12
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "chat_bubble_outline"
                    size: 48
                    color: AppTheme.hint
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Chưa có cuộc trò chuyện nào"
                    textFormat: Text.PlainText
                    color: AppTheme.secondaryText
                    font.pixelSize: 14
                }
            }

            ContextMenuRegion {
                id: region
                anchors.fill: parent
                visible: controller.body === ConversationListPageController.List
                // A card's menu: for the conversation it was opened on,
                // wherever the list has scrolled since.
                onTriggered: (itemId, key) => controller.cardMenuChosen(key, itemId)

                ListView {
                    id: list
                    objectName: "conversationList"
                    Accessible.role: Accessible.List
                    Accessible.name: "Danh sách cuộc trò chuyện"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    clip: true
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    // One stop of the Tab order; the arrows go from card to
                    // card, Enter opens one, the Menu key (or Shift+F10)
                    // opens its menu.
                    activeFocusOnTab: true
                    keyNavigationEnabled: true
                    // Tab comes in on the top card, the latest conversation:
                    // the list keeps its current card while cards move, and
                    // the one left current last may be anywhere by now.
                    onActiveFocusChanged: if (activeFocus) currentIndex = 0
                    model: controller.cards
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ConversationCard {
                        id: entry
                        required property string conversationId
                        required property string lastMessage
                        required property string presencePeerId
                        required property string spokenText
                        required draftText
                        required property bool isMuted
                        required name
                        required avatarUrl
                        required isLocked
                        required timeText
                        required unreadText
                        objectName: "conversationRow_" + conversationId
                        // A pooled delegate (one the list keeps for reuse) is only
                        // left undrawn: it would still be read out by a screen reader
                        // (the name of a conversation hidden, or of the user before)
                        // and take clicks.
                        property bool pooled: false
                        ListView.onPooled: pooled = true
                        ListView.onReused: pooled = false
                        visible: !pooled
                        width: ListView.view.width
                        preview: lastMessage
                        muted: isMuted
                        Accessible.name: spokenText
                        Accessible.selected: selected
                        selected: conversationId === page.selectedId
                        online: presencePeerId !== "" && controller.presenceRevision >= 0
                                && controller.isOnline(presencePeerId)
                        onClicked: controller.openChat(entry.conversationId)
                        // The list gives its current card the focus.
                        focusPolicy: Qt.NoFocus
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                controller.openChat(entry.conversationId)
                                event.accepted = true
                            } else if (KeyboardFocus.isMenuKey(event.key, event.modifiers)) {
                                menuTarget.openMenu(Qt.point(entry.width / 2, entry.height / 2))
                                event.accepted = true
                            }
                        }
                        FocusRing { target: entry.background; focused: entry.activeFocus; radius: 14 }
                        // The card's own long press: a second press handler
                        // on top of the card would take its clicks.
                        onPressAndHold: menuTarget.openMenu(Qt.point(entry.pressX, entry.pressY))

                        ContextMenuTarget {
                            id: menuTarget
                            anchors.fill: parent
                            itemsBuilder: () => controller.cardMenuItems(entry.conversationId)
                            key: entry.conversationId
                        }
                    }
                }
            }
        }
    }
}
