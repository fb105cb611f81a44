import QtQuick
import VeskChat

// Draws the AppToast singleton at the bottom of the window, 16 from its edges.
Item {
    id: root
    anchors.fill: parent
    z: 1000

    Rectangle {
        id: toast
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: row.implicitHeight + 28
        radius: 13
        color: AppTheme.text
        opacity: AppToast.visible ? 1 : 0
        visible: opacity > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: AppToast.message
        transform: Translate { y: AppToast.visible ? 0 : 12; Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } } }
        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        layer.enabled: true
        Row {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 10
            AppIcon {
                name: AppToast.icon === "error" ? "error_outline"
                    : AppToast.icon === "check" ? "check_circle_outline" : AppToast.icon
                size: 20
                color: AppToast.error ? AppTheme.danger : AppTheme.success
            }
            Text {
                width: row.width - 30
                text: AppToast.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font.pointSize: 10.125 // 13.5 px
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
