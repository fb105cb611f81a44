pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// "Ảnh đại diện": a new picture from the computer, or the removal of the
// current one (offered only when there is one). Closing it otherwise
// answers nothing.
AppDialog {
    id: dialog
    required property ChangeAvatarRequest request
    objectName: "changeAvatarDialog"
    onRejected: request.reject()

    component Option: ItemDelegate {
        id: option
        property string iconName
        property color tint: AppTheme.text
        Layout.fillWidth: true
        implicitHeight: 48
        leftPadding: 12
        rightPadding: 12
        hoverEnabled: true
        background: Rectangle { radius: 10; color: option.down ? AppTheme.outline : option.hovered ? AppTheme.surfaceHighest : "transparent" }
        contentItem: RowLayout {
            spacing: 14
            AppIcon { name: option.iconName; size: 22; color: option.tint }
            Text {
                Layout.fillWidth: true
                text: option.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: option.tint
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 4
        Text {
            Layout.bottomMargin: 10
            text: "Ảnh đại diện"
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        Option {
            objectName: "avatarFromComputer"
            Layout.preferredWidth: 300
            iconName: "image"
            text: "Chọn ảnh từ máy"
            onClicked: dialog.request.chooseGallery()
        }
        Option {
            objectName: "avatarRemove"
            visible: dialog.request.canRemove
            iconName: "delete_outline"
            tint: AppTheme.danger
            text: "Xóa ảnh đại diện"
            onClicked: dialog.request.chooseRemove()
        }
    }
}
