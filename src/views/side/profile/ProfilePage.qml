import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The account pane: the signed-in user's card (a click on the avatar changes
// it), the logout and the application's version.
Page {
    id: page
    // For scenes and tests that put the pane in a given state.
    property alias controller: controller
    readonly property bool uploading: App.currentUser.isUploading

    background: Rectangle { color: AppTheme.windowBackground }

    ProfileController {
        id: controller
        objectName: "profileController"
        currentUser: App.currentUser
        login: App.login
        mainApp: App.mainApp
        dialogs: App.dialogs
        toast: AppToast
    }

    header: Rectangle {
        objectName: "profileTitleBar"
        height: 56
        color: AppTheme.windowBackground
        Text {
            objectName: "profileTitle"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "TÀI KHOẢN"
            textFormat: Text.PlainText
            font.family: AppTheme.titleFontFamily
            font.pixelSize: 20
            font.bold: true
            font.letterSpacing: 0.3
            color: AppTheme.brandBlue
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.outline }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 0

            // The user card.
            Rectangle {
                objectName: "userCard"
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                implicitHeight: 96
                radius: 16
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.brandBlue }
                    GradientStop { position: 1; color: AppTheme.darkBlue }
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 18
                    anchors.rightMargin: 18
                    spacing: 14

                    // The avatar in a white ring; a click changes it, except
                    // while an upload runs.
                    Rectangle {
                        implicitWidth: 60
                        implicitHeight: 60
                        radius: 30
                        color: "white"

                        UserAvatar {
                            objectName: "profileAvatar"
                            anchors.centerIn: parent
                            imageUrl: App.currentUser.avatarUrl
                            name: controller.avatarName
                            radius: 28
                            online: false
                        }

                        Rectangle {
                            objectName: "uploadOverlay"
                            visible: page.uploading
                            anchors.centerIn: parent
                            width: 56
                            height: 56
                            radius: 28
                            color: "#8C000000"
                            Spinner { anchors.centerIn: parent; width: 24; height: 24; running: page.uploading }
                        }

                        MouseArea {
                            objectName: "profileAvatarArea"
                            Accessible.role: Accessible.Button
                            Accessible.name: "Ảnh đại diện"
                            Accessible.onPressAction: if (enabled) controller.changeAvatar()
                            anchors.fill: parent
                            enabled: !page.uploading
                            cursorShape: Qt.PointingHandCursor
                            // Only presses inside the circle count.
                            onPressed: mouse => mouse.accepted = Math.hypot(mouse.x - width / 2, mouse.y - height / 2) <= width / 2
                            onClicked: controller.changeAvatar()
                            activeFocusOnTab: enabled
                            Keys.onReturnPressed: controller.changeAvatar()
                            Keys.onEnterPressed: controller.changeAvatar()
                            Keys.onSpacePressed: controller.changeAvatar()
                            FocusRing { radius: width / 2 + 2; border.color: "white" }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            objectName: "profileName"
                            Layout.fillWidth: true
                            text: controller.displayName
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 18
                            font.bold: true
                            maximumLineCount: 1
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 10
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            implicitWidth: statusRow.implicitWidth + 20
                            implicitHeight: 24
                            radius: 12
                            color: "#2EFFFFFF"
                            Row {
                                id: statusRow
                                anchors.centerIn: parent
                                spacing: 6
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: AppTheme.success
                                }
                                Text {
                                    text: "Đang hoạt động"
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
            }

            SectionLabel {
                objectName: "accountSection"
                Layout.leftMargin: 20
                Layout.topMargin: 24
                Layout.bottomMargin: 8
                text: "TÀI KHOẢN"
            }

            SettingsGroup {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                SettingsTile {
                    objectName: "logoutTile"
                    width: parent.width
                    iconName: "logout"
                    tint: AppTheme.danger
                    text: "Đăng xuất"
                    onClicked: controller.logout()
                }
            }

            Text {
                objectName: "versionLine"
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.bottomMargin: 16
                horizontalAlignment: Text.AlignHCenter
                text: controller.versionLine
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.hint
            }
        }
    }
}
