import QtQuick
import VeskChat

// In place of the composer in a locked group: nothing can be written there.
Rectangle {
    implicitWidth: 480
    implicitHeight: 52
    color: AppTheme.surface

    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.outline
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "lock"
            size: 18
            color: AppTheme.hint
        }
        Text {
            objectName: "lockedText"
            anchors.verticalCenter: parent.verticalCenter
            text: "Nhóm đã khoá. Bạn chỉ có thể xem tin nhắn."
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: AppTheme.secondaryText
        }
    }
}
