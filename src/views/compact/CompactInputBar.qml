pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The foot of the compact chat: the reply preview, the upload row and the
// input row (attach, camera, the message field, send). Sending, the offline
// refusal, the pickers and the draft are the ComposerController's, as in the
// desktop composer; this file draws and forwards.
Rectangle {
    id: root

    property ChatVM chat
    readonly property alias controller: controller
    readonly property alias text: field.text
    readonly property alias attachSheet: attachSheet

    // What the strips above the field show, bound to the chat.
    readonly property bool showsReply: chat ? chat.composer.hasReply : false
    readonly property bool showsUpload: chat ? chat.composer.isUploading : false

    function focusField() { field.forceActiveFocus() }

    component SheetRow: ItemDelegate {
        id: sheetRow
        property string iconName
        height: 52
        contentItem: Row {
            spacing: 16
            AppIcon { anchors.verticalCenter: parent.verticalCenter; name: sheetRow.iconName; size: 22; color: AppTheme.brandBlue }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: sheetRow.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                color: AppTheme.text
            }
        }
    }

    implicitHeight: column.implicitHeight + 1
    color: AppTheme.surface

    ComposerController {
        id: controller
        objectName: "composerController"
        chat: root.chat
        connection: App.connection
        toast: AppToast
        dialogs: App.dialogs
        drafts: App.drafts
        field: field
        // The field keeps its keys: Return is its own accept, which sends.
        handlesKeys: false
    }

    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.outline
    }

    Column {
        id: column
        y: 1
        width: parent.width

        // Opens and closes by growing and shrinking.
        Item {
            objectName: "replyPreviewArea"
            width: parent.width
            height: root.showsReply ? preview.implicitHeight + 12 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

            CompactReplyPreview {
                id: preview
                objectName: "replyPreview"
                x: 10
                y: 8
                width: parent.width - 20
                senderName: root.chat ? root.chat.composer.replyToSenderName : ""
                content: root.chat ? root.chat.composer.replyToContent : ""
                imageUrl: root.chat ? root.chat.composer.replyToImageUrl : ""
                onCloseRequested: if (root.chat) root.chat.composer.clearReply()
            }
        }

        UploadProgressRow {
            objectName: "uploadRow"
            visible: root.showsUpload
            width: parent.width
            progress: root.chat ? root.chat.composer.uploadProgress : 0
            percentText: controller.uploadPercent
        }

        RowLayout {
            x: 6
            width: parent.width - 12
            height: 60
            spacing: 2

            ComposerIconButton {
                objectName: "attachButton"
                iconName: "attach_file"
                tip: "Đính kèm"
                onClicked: attachSheet.open()
            }
            // A desktop machine has no camera to take a picture with: the
            // camera button picks a picture, as the gallery row does.
            ComposerIconButton {
                objectName: "cameraButton"
                iconName: "photo_camera"
                tip: "Chụp ảnh"
                onClicked: controller.pickPicture()
            }
            TextField {
                id: field
                objectName: "messageField"
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                placeholderText: "Nhập tin nhắn..."
                Accessible.name: "Nhập tin nhắn"
                placeholderTextColor: AppTheme.hint
                // A paste is cut to it before the field lays it out.
                maximumLength: controller.maximumLength
                font.pixelSize: 14
                color: AppTheme.text
                leftPadding: 16
                rightPadding: 16
                background: Rectangle {
                    radius: 22
                    color: AppTheme.surfaceHighest
                }
                // The keyboard's send action.
                onAccepted: controller.send()
            }
            AbstractButton {
                id: sendButton
                objectName: "sendButton"
                implicitWidth: 44
                implicitHeight: 44
                // Tab reaches it; a tap leaves the focus in the field.
                focusPolicy: Qt.TabFocus
                FocusRing { radius: width / 2 + 2 }
                contentItem: AppIcon { name: "send"; size: 20; color: "white" }
                background: Rectangle { radius: 22; color: sendButton.pressed ? AppTheme.darkBlue : AppTheme.brandBlue }
                AppToolTip { visible: sendButton.hovered; text: "Gửi" }
                Accessible.name: "Gửi"
                onClicked: controller.send()
            }
        }
    }

    // The attach button's sheet: a picture from the gallery, or a file.
    Drawer {
        id: attachSheet
        objectName: "attachSheet"
        Accessible.name: "Đính kèm"
        edge: Qt.BottomEdge
        width: root.Window.window ? root.Window.window.width : root.width
        height: sheetColumn.implicitHeight + 24
        background: Rectangle { color: AppTheme.surface; radius: 16 }
        // The conversation dims behind the sheet, as behind a dialog.
        Overlay.modal: Rectangle { color: "#661E293B" }

        Column {
            id: sheetColumn
            y: 12
            width: parent.width
            SheetRow {
                objectName: "pickPictureRow"
                width: sheetColumn.width
                iconName: "image"
                text: "Chọn ảnh từ thư viện"
                onClicked: { attachSheet.close(); controller.pickPicture() }
            }
            SheetRow {
                objectName: "pickFileRow"
                width: sheetColumn.width
                iconName: "attach_file"
                text: "Chọn file"
                onClicked: { attachSheet.close(); controller.pickFile() }
            }
        }
    }
}
