import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// "Tham gia nhóm trao đổi": the source type from the server's list and the
// code within it (no spaces, upper case). "Tham gia" and Enter answer only
// when both are given.
AppDialog {
    id: dialog
    required property JoinSourceRequest request
    objectName: "joinSourceDialog"
    onRejected: request.reject()
    onOpened: code.forceActiveFocus()
    Component.onCompleted: request.loadTypes()

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 16
        Text {
            text: "Tham gia nhóm trao đổi"
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        Item {
            Layout.preferredWidth: 380
            Layout.preferredHeight: 60
            visible: dialog.request.loadState === JoinSourceRequest.Loading
            BusyIndicator { anchors.centerIn: parent; running: parent.visible }
        }
        Text {
            objectName: "joinLoadError"
            Layout.preferredWidth: 380
            visible: dialog.request.loadState === JoinSourceRequest.Failed
            text: dialog.request.loadError
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: AppTheme.danger
        }
        ColumnLayout {
            visible: dialog.request.loadState === JoinSourceRequest.Loaded
            spacing: 12
            AppDropdown {
                objectName: "sourceTypeDropdown"
                Accessible.name: "Loại nhóm trao đổi"
                Layout.preferredWidth: 380
                leadingIcon: "folder"
                labels: dialog.request.typeNames
                selectedIndex: dialog.request.selectedIndex
                onActivated: index => dialog.request.choose(index)
            }
            AppTextField {
                id: code
                objectName: "sourceCodeField"
                Layout.preferredWidth: 380
                leadingIcon: "sell"
                placeholderText: dialog.request.codeHint
                validator: TextFilterValidator { filters: dialog.request.codeFilters }
                onAccepted: dialog.request.submit(text)
                onVisibleChanged: if (visible) forceActiveFocus()
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            OutlinedButton { objectName: "joinCancelButton"; text: "Hủy"; onClicked: dialog.request.reject() }
            FilledButton { objectName: "joinButton"; text: "Tham gia"; onClicked: dialog.request.submit(code.text) }
        }
    }
}
