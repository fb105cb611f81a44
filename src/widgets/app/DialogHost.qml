pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// Shows the dialog DialogService asks for: modal, centred, dimmed background;
// a click on the background answers like "Hủy".
Item {
    id: host
    anchors.fill: parent

    Dialog {
        id: confirmDialog
        objectName: "confirmDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: DialogService.kind === "confirm"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        onRejected: DialogService.reject()
        background: Rectangle { color: AppTheme.surface; radius: 16 }
        Overlay.modal: Rectangle { color: "#661E293B" }

        contentItem: ColumnLayout {
            spacing: 16
            Text {
                text: DialogService.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.text
            }
            Text {
                Layout.maximumWidth: 360
                Layout.preferredWidth: Math.min(implicitWidth, 360)
                text: DialogService.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: 10.125 // 13.5 px
                lineHeight: 1.5
                color: AppTheme.secondaryText
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                OutlinedButton { objectName: "cancelButton"; text: "Hủy"; onClicked: DialogService.reject() }
                FilledButton {
                    objectName: "confirmButton"
                    text: DialogService.confirmLabel
                    fill: DialogService.danger ? AppTheme.danger : AppTheme.brandBlue
                    onClicked: DialogService.accept()
                }
            }
        }
    }

    Dialog {
        id: textDialog
        objectName: "textInputDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: DialogService.kind === "textInput"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        onRejected: DialogService.reject()
        onOpened: {
            field.text = DialogService.initialText
            field.forceActiveFocus()
            field.cursorPosition = field.length
        }
        background: Rectangle { color: AppTheme.surface; radius: 16 }
        Overlay.modal: Rectangle { color: "#661E293B" }

        // qmllint disable deferred-property-id
        contentItem: ColumnLayout {
            spacing: 16
            Text {
                text: DialogService.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.text
            }
            ScrollView {
                Layout.preferredWidth: 420
                Layout.preferredHeight: Math.min(field.implicitHeight, field.lineHeightPx * DialogService.maxLines + 24)
                TextArea {
                    id: field
                    objectName: "textInputField"
                    property real lineHeightPx: fontMetrics.height
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font.pixelSize: 14
                    color: AppTheme.text
                    padding: 12
                    background: Rectangle {
                        radius: 12
                        color: AppTheme.surface
                        border.width: field.activeFocus ? 1.5 : 1
                        border.color: field.activeFocus ? AppTheme.brandBlue : AppTheme.outline
                    }
                    FontMetrics { id: fontMetrics; font: field.font }
                    // One-line dialogs save on Enter; multi-line ones start a new line.
                    Keys.onReturnPressed: (event) => {
                        if (DialogService.maxLines === 1) DialogService.accept(field.text)
                        else event.accepted = false
                    }
                    Keys.onEnterPressed: (event) => {
                        if (DialogService.maxLines === 1) DialogService.accept(field.text)
                        else event.accepted = false
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                OutlinedButton { text: "Hủy"; onClicked: DialogService.reject() }
                FilledButton { objectName: "saveButton"; text: "Lưu"; onClicked: DialogService.accept(field.text) }
            }
        }
    }

    Dialog {
        id: forwardDialog
        objectName: "forwardDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: DialogService.kind === "forward"
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 24
        onRejected: DialogService.reject()
        onOpened: { search.text = ""; search.forceActiveFocus() }
        background: Rectangle { color: AppTheme.surface; radius: 16 }
        Overlay.modal: Rectangle { color: "#661E293B" }

        // qmllint disable deferred-property-id
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                text: "Chuyển tiếp tới"
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.text
            }
            AppTextField {
                id: search
                objectName: "forwardSearch"
                Layout.preferredWidth: 420
                placeholderText: "Tìm kiếm..."
                leadingIcon: "search"
                onTextChanged: DialogService.forwardCandidates.search = text
            }
            Item {
                Layout.preferredWidth: 420
                Layout.preferredHeight: 340
                ListView {
                    id: candidates
                    anchors.fill: parent
                    clip: true
                    model: DialogService.forwardCandidates
                    visible: count > 0
                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property string name
                        required property string avatarUrl
                        width: candidates.width
                        height: 52
                        hoverEnabled: true
                        onClicked: DialogService.chooseForwardRow(row.index)
                        background: Rectangle { radius: 8; color: row.hovered ? AppTheme.surfaceHighest : "transparent" }
                        contentItem: Row {
                            spacing: 12
                            Rectangle {
                                width: 36; height: 36; radius: 18
                                anchors.verticalCenter: parent.verticalCenter
                                color: AppTheme.lightBlue
                                clip: true
                                Text {
                                    anchors.centerIn: parent
                                    text: row.name.length > 0 ? row.name.charAt(0).toUpperCase() : "?"
                                    color: AppTheme.darkBlue
                                    font.bold: true
                                }
                                Image {
                                    anchors.fill: parent
                                    source: row.avatarUrl
                                    visible: status === Image.Ready
                                    fillMode: Image.PreserveAspectCrop
                                }
                            }
                            Text {
                                width: row.width - 60
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 14
                                color: AppTheme.text
                            }
                        }
                    }
                }
                Text {
                    anchors.centerIn: parent
                    visible: candidates.count === 0
                    text: "Không có cuộc trò chuyện nào"
                    color: AppTheme.secondaryText
                    font.pixelSize: 14
                }
            }
            OutlinedButton {
                Layout.alignment: Qt.AlignRight
                text: "Hủy"
                onClicked: DialogService.reject()
            }
        }
    }
}
