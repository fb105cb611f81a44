import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// A titled text box with "Hủy" and "Lưu". One-line dialogs save on Enter;
// multi-line ones grow up to `maxLines` and start a new line on Enter. A
// bounded one says so once an edit or a paste was cut to its length.
AppDialog {
    id: dialog
    required property TextInputRequest request
    objectName: "textInputDialog"
    onRejected: request.reject()
    onOpened: {
        field.text = request.initialText
        field.forceActiveFocus()
        field.cursorPosition = field.length
    }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 16
        Text {
            text: dialog.request.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        ScrollView {
            Layout.preferredWidth: 420
            Layout.preferredHeight: Math.min(field.implicitHeight, field.lineHeightPx * dialog.request.maxLines + 24)
            TextArea {
                id: field
                objectName: "textInputField"
                Accessible.name: dialog.request.title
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
                // Bounded (when the request says so) as the composer is.
                onTextChanged: dialog.request.edited(field)
                Keys.onPressed: event => {
                    if (event.matches(StandardKey.Paste))
                        event.accepted = dialog.request.paste(field)
                }
                // A text box would type the Tab in; here it moves on to the buttons.
                Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                Keys.onReturnPressed: (event) => {
                    if (dialog.request.maxLines === 1) dialog.request.accept(field.text)
                    else event.accepted = false
                }
                Keys.onEnterPressed: (event) => {
                    if (dialog.request.maxLines === 1) dialog.request.accept(field.text)
                    else event.accepted = false
                }
            }
        }
        Text {
            objectName: "textInputTooLong"
            Layout.preferredWidth: 420
            visible: dialog.request.cut
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            text: dialog.request.tooLongText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppTheme.danger
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            OutlinedButton { text: "Hủy"; onClicked: dialog.request.reject() }
            FilledButton { objectName: "saveButton"; text: "Lưu"; onClicked: dialog.request.accept(field.text) }
        }
    }
}
