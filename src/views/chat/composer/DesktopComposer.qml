import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The foot of the chat pane: the reply panel, the upload row and the input
// row (attach, emoji, the message field, send), or the locked bar in a
// locked group. Keys, emoticons, sending, files, pasting and drafts are the
// ComposerController's; this file draws and forwards.
Item {
    id: root

    property ChatVM chat
    readonly property bool locked: chat ? chat.isLocked : false

    // What the strips above the field show, bound to the chat (a screenshot
    // scene sets them itself).
    property bool showsReply: chat ? chat.composer.hasReply : false
    property string replySenderName: chat ? chat.composer.replyToSenderName : ""
    property string replyContent: chat ? chat.composer.replyToContent : ""
    property string replyImageUrl: chat ? chat.composer.replyToImageUrl : ""
    property bool showsUpload: chat ? chat.composer.isUploading : false
    property real uploadProgress: chat ? chat.composer.uploadProgress : 0
    property string uploadPercent: controller.uploadPercent

    // Keys the surrounding screen handles before the field: a function of
    // (key, modifiers) that says whether it took the key.
    property var paneKeys: null

    // The field's text, as the user sees it.
    readonly property alias text: field.text

    function focusField() {
        field.forceActiveFocus()
    }

    implicitWidth: 480
    implicitHeight: locked ? lockedBar.implicitHeight : box.implicitHeight

    ComposerController {
        id: controller
        chat: root.chat
        connection: App.connection
        toast: AppToast
        dialogs: App.dialogs
        drafts: App.drafts
        field: field
        paneKeys: root.paneKeys
    }

    LockedBar {
        id: lockedBar
        objectName: "lockedBar"
        visible: root.locked
        width: parent.width
        anchors.bottom: parent.bottom
    }

    Rectangle {
        id: box
        objectName: "composer"
        visible: !root.locked
        width: parent.width
        anchors.bottom: parent.bottom
        implicitHeight: column.implicitHeight + 1
        color: AppTheme.surface

        // The thin line on top (the reply panel draws its own).
        Rectangle {
            visible: !root.showsReply
            width: parent.width
            height: 1
            color: AppTheme.outline
        }

        Column {
            id: column
            y: 1
            width: parent.width

            ReplyPanel {
                objectName: "replyPanel"
                visible: root.showsReply
                width: parent.width
                senderName: root.replySenderName
                content: root.replyContent
                imageUrl: root.replyImageUrl
                onCloseRequested: if (root.chat) root.chat.composer.clearReply()
            }
            UploadProgressRow {
                objectName: "uploadRow"
                visible: root.showsUpload
                width: parent.width
                progress: root.uploadProgress
                percentText: root.uploadPercent
            }

            RowLayout {
                id: inputRow
                x: 8
                width: parent.width - 16
                height: Math.max(scroller.height, 40) + 16
                spacing: 4

                ComposerIconButton {
                    objectName: "attachButton"
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 8
                    iconName: "attach_file"
                    tip: "Gửi tệp (hoặc kéo thả vào đây)"
                    Accessible.name: "Đính kèm tệp"
                    onClicked: controller.pickFiles()
                }

                // Emoji go into the field at the cursor; the field reports the
                // change like any other, and the chat gets the whole text.
                EmojiPickerButton {
                    objectName: "emojiButton"
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 10
                    textField: field
                    onInserted: if (root.chat) root.chat.composer.setMessageText(field.text)
                }

                ScrollView {
                    id: scroller
                    objectName: "messageScroller"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 8
                    // One to six lines; beyond that the field scrolls.
                    readonly property real maxHeight: 6 * metrics.lineSpacing + field.topPadding + field.bottomPadding
                    Layout.preferredHeight: Math.min(field.implicitHeight, maxHeight)
                    ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                    FontMetrics {
                        id: metrics
                        font: field.font
                    }

                    TextArea {
                        id: field
                        objectName: "messageField"
                        placeholderText: "Nhập tin nhắn..."
                        Accessible.name: "Nhập tin nhắn"
                        placeholderTextColor: AppTheme.hint
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 14
                        color: AppTheme.text
                        selectByMouse: true
                        topPadding: 10
                        bottomPadding: 10
                        leftPadding: 14
                        rightPadding: 14
                        background: Rectangle {
                            radius: 20
                            color: AppTheme.surfaceHighest
                        }
                    }
                }

                ComposerIconButton {
                    objectName: "sendButton"
                    Layout.alignment: Qt.AlignBottom
                    Layout.bottomMargin: 8
                    iconName: "send"
                    iconColor: AppTheme.brandBlue
                    tip: "Gửi"
                    onClicked: controller.send()
                }
            }
        }
    }
}
