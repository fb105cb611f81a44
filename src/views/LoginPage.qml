import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// User name and password sign-in. Text fields start empty each time the
// screen opens and feed the sign-in state on every edit.
Page {
    id: page
    // Its title names the page for assistive tools.
    title: "Đăng nhập"
    background: Rectangle { color: AppTheme.windowBackground }

    LoginController {
        id: controller
        login: App.login
        shell: App.mainApp
    }
    DoubleBackExit { id: backGuard; windowMs: 2000; toast: AppToast }

    function signIn() {
        page.forceActiveFocus()
        controller.submit()
    }

    Keys.onBackPressed: (event) => { event.accepted = true; backGuard.backRequested() }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(400, parent.width - 48)
            x: (parent.width - width) / 2
            spacing: 0

            Item { Layout.preferredHeight: Math.max(32, (page.height - 620) / 2) }
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 160
                Layout.preferredHeight: 160 * sourceSize.height / Math.max(1, sourceSize.width)
                source: "qrc:/qt/qml/VeskChat/assets/logo.png"
                fillMode: Image.PreserveAspectFit
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: "Kaloma VESK Chat"
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.brandBlue
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 24
                Layout.preferredHeight: form.implicitHeight + 48
                radius: 16
                color: AppTheme.surface
                border.color: AppTheme.outline

                ColumnLayout {
                    id: form
                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 14

                    AppTextField {
                        id: usernameField
                        objectName: "usernameField"
                        Layout.fillWidth: true
                        placeholderText: "Tên đăng nhập"
                        leadingIcon: "person_outline"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhPreferLowercase
                        validator: TextFilterValidator {
                            filters: [TextFilterValidator.NoWhitespace, TextFilterValidator.LowerCase]
                        }
                        onTextEdited: App.login.setUsername(text)
                        onAccepted: passwordField.forceActiveFocus()
                        Component.onCompleted: forceActiveFocus()
                    }
                    AppTextField {
                        id: passwordField
                        objectName: "passwordField"
                        property bool revealed: false
                        Layout.fillWidth: true
                        placeholderText: "Mật khẩu"
                        leadingIcon: "lock"
                        echoMode: revealed ? TextInput.Normal : TextInput.Password
                        passwordCharacter: "•"
                        trailingIcon: revealed ? "visibility" : "visibility_off"
                        trailingTip: revealed ? "Ẩn mật khẩu" : "Hiện mật khẩu"
                        onTrailingClicked: revealed = !revealed
                        onTextEdited: App.login.setPassword(text)
                        // Enter signs in even while a sign-in runs, like the original.
                        onAccepted: page.signIn()
                    }
                    RowLayout {
                        objectName: "errorBox"
                        Layout.fillWidth: true
                        visible: App.login.hasError
                        // Said by a screen reader as soon as it shows, like a toast.
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: App.login.errorMessage
                        spacing: 8
                        AppIcon { name: "error_outline"; size: 18; color: AppTheme.danger }
                        Text {
                            Layout.fillWidth: true
                            text: App.login.errorMessage
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 13
                            color: AppTheme.danger
                        }
                    }
                    Button {
                        id: signInButton
                        objectName: "signInButton"
                        Accessible.name: "Đăng nhập"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 50
                        enabled: !App.login.isLoading
                        onClicked: page.signIn()
                        contentItem: Item {
                            BusyIndicator {
                                anchors.centerIn: parent
                                width: 24
                                height: 24
                                running: App.login.isLoading
                                visible: running
                                palette.dark: "white"
                            }
                            Text {
                                anchors.centerIn: parent
                                visible: !App.login.isLoading
                                text: "Đăng nhập"
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                font.bold: true
                                color: "white"
                            }
                        }
                        background: Rectangle {
                            radius: 12
                            color: signInButton.down ? AppTheme.darkBlue : AppTheme.brandBlue
                            opacity: signInButton.enabled ? 1 : 0.7
                        }
                    }
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: controller.versionLine
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.hint
            }
            Item { Layout.preferredHeight: 32 }
        }
    }
}
