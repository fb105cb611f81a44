pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The information column's content for the open conversation: avatar and
// name, the search shortcut, the members of a group with the group actions,
// the pictures, files and links of the loaded messages, and "Rời nhóm".
// The owner starts the chat's search on searchRequested and closes the
// conversation on left.
Item {
    id: view

    property string conversationId
    readonly property ChatVM chat: handle.chat
    readonly property alias infoController: controller

    signal searchRequested()
    signal leftGroup()

    ChatHandle {
        id: handle
        registry: App.chats
        conversationId: view.conversationId
    }

    ConversationInfoController {
        id: controller
        objectName: "infoController"
        conversations: App.conversations
        onlineUsers: App.onlineUsers
        currentUser: App.currentUser
        dialogs: App.dialogs
        api: App.api
        toast: AppToast
        conversationId: view.conversationId
        chat: handle.chat
        onSearchRequested: view.searchRequested()
        onLeftGroup: view.leftGroup()
    }

    component MemberBox: Rectangle {
        id: box
        required property InfoMemberModel rows
        required property ConversationInfoController owner
        implicitHeight: memberColumn.implicitHeight + 8
        radius: 12
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
        Column {
            id: memberColumn
            x: 4
            y: 4
            width: parent.width - 8
            spacing: 2
            Repeater {
                model: box.rows
                delegate: InfoMemberRow {
                    width: memberColumn.width
                    onGrantRequested: userId => box.owner.grantAdmin(userId)
                    onRemoveRequested: userId => box.owner.removeMember(userId)
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: content
            x: 12
            y: 12
            width: flick.width - 24
            spacing: 0

            // The conversation.
            Rectangle {
                objectName: "infoHeaderCard"
                width: content.width
                implicitHeight: headerColumn.implicitHeight + 32
                radius: 12
                color: AppTheme.surface
                border.width: 1
                border.color: AppTheme.outline
                Column {
                    id: headerColumn
                    y: 16
                    width: parent.width
                    spacing: 8
                    UserAvatar {
                        anchors.horizontalCenter: parent.horizontalCenter
                        imageUrl: controller.avatarUrl
                        name: controller.name
                        radius: 40
                    }
                    RowLayout {
                        width: parent.width - 24
                        x: 12
                        spacing: 2
                        Item { Layout.fillWidth: true }
                        Text {
                            objectName: "infoName"
                            Layout.maximumWidth: parent.width - (renameButton.visible ? renameButton.width + 2 : 0)
                            text: controller.name
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            maximumLineCount: 3
                            elide: Text.ElideRight
                            font.pixelSize: 18
                            font.bold: true
                            color: AppTheme.text
                        }
                        InfoIconButton {
                            id: renameButton
                            objectName: "renameButton"
                            visible: controller.showsRename
                            iconName: "edit"
                            tip: "Đổi tên nhóm"
                            onClicked: controller.rename()
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            Item { width: 1; height: 8 }

            InfoCardRow {
                objectName: "searchRow"
                width: content.width
                iconName: "search"
                label: "Tìm kiếm tin nhắn"
                chevron: true
                onClicked: controller.startSearch()
            }

            // The members of a group.
            Column {
                objectName: "memberSections"
                visible: controller.showsMembers
                width: content.width
                spacing: 8
                topPadding: 16

                InfoSectionLabel {
                    visible: controller.admins.count > 0
                    width: parent.width
                    text: controller.adminsLabel
                }
                MemberBox {
                    objectName: "adminBox"
                    width: parent.width
                    visible: controller.admins.count > 0
                    rows: controller.admins
                    owner: controller
                    border.color: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.45)
                }
                InfoSectionLabel {
                    objectName: "membersLabel"
                    width: parent.width
                    text: controller.membersLabel
                    Button {
                        id: addButton
                        objectName: "addMembersButton"
                        Accessible.name: "Thêm thành viên"
                        visible: controller.showsAddMembers
                        flat: true
                        focusPolicy: Qt.TabFocus
                        padding: 4
                        leftPadding: 8
                        rightPadding: 8
                        contentItem: Row {
                            spacing: 4
                            AppIcon { name: "person_add"; size: 18; color: AppTheme.brandBlue }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Thêm"
                                textFormat: Text.PlainText
                                color: AppTheme.brandBlue
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                            }
                        }
                        background: Rectangle {
                            radius: 8
                            color: addButton.hovered ? AppTheme.lightBlue : "transparent"
                        }
                        onClicked: controller.addMembers()
                    }
                }
                MemberBox {
                    objectName: "memberBox"
                    width: parent.width
                    visible: controller.ordinary.count > 0
                    rows: controller.ordinary
                    owner: controller
                }
            }

            InfoMediaSections {
                objectName: "mediaSections"
                visible: controller.showsMedia
                width: content.width
                topPadding: 16
                controller: controller
            }

            Item { width: 1; height: 12; visible: controller.showsLeave }

            InfoCardRow {
                objectName: "leaveRow"
                visible: controller.showsLeave
                width: content.width
                iconName: "logout"
                label: "Rời nhóm"
                tint: AppTheme.danger
                onClicked: controller.leave()
            }
        }
    }
}
