import QtQuick
import QtQuick.Layouts
import VeskChat

// "Are you sure?": title, the picture asked about (if any), message, "Hủy"
// and the action's button (red for a danger action).
AppDialog {
    id: dialog
    required property ConfirmRequest request
    objectName: "confirmDialog"
    Accessible.name: request.title
    onRejected: request.reject()

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            text: dialog.request.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        PictureView {
            objectName: "confirmPicture"
            visible: dialog.request.hasPicture
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignHCenter
            picture: dialog.request.picture
        }
        Text {
            Layout.maximumWidth: 360
            Layout.preferredWidth: Math.min(implicitWidth, 360)
            visible: text.length > 0
            text: dialog.request.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 10.125 // 13.5 px
            lineHeight: 1.5
            color: AppTheme.secondaryText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            OutlinedButton { objectName: "cancelButton"; text: "Hủy"; onClicked: dialog.request.reject() }
            FilledButton {
                objectName: "confirmButton"
                text: dialog.request.confirmLabel
                fill: dialog.request.danger ? AppTheme.danger : AppTheme.brandBlue
                onClicked: dialog.request.accept()
            }
        }
    }
}
