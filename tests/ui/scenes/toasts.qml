import QtQuick
import QtQuick.Layouts
import VeskChat

// Two windows' worth of toasts side by side: success and error.
Rectangle {
    color: AppTheme.windowBackground
    RowLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle {
                anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; anchors.margins: 16
                height: 48; radius: 13; color: AppTheme.text
                Row {
                    anchors.verticalCenter: parent.verticalCenter; x: 16; spacing: 10
                    AppIcon { name: "check_circle_outline"; color: AppTheme.success }
                    Text { text: "Đã sao chép tin nhắn"; color: "white"; font.pointSize: 10.125; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AppToastView {}
        }
    }
    Component.onCompleted: AppToast.show("Không xoá được tin nhắn, vui lòng thử lại", true)
}
