import QtQuick
import QtQuick.Controls
import VeskChat

// Centred error placeholder with a retry button.
Item {
    id: root
    property string message
    signal retry()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
        spacing: 0
        AppIcon { name: "cloud_off"; size: 42; color: AppTheme.hint; anchors.horizontalCenter: parent.horizontalCenter }
        Item { width: 1; height: 12 }
        Text {
            width: parent.width
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pointSize: 10.125 // 13.5 px
            color: AppTheme.secondaryText
        }
        Item { width: 1; height: 16 }
        Button {
            id: retryButton
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitHeight: 40
            leftPadding: 18
            rightPadding: 18
            onClicked: root.retry()
            Accessible.name: "Thử lại"
            contentItem: Row {
                spacing: 8
                AppIcon { name: "refresh"; size: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Thử lại"; color: "white"; font.pixelSize: 14; font.bold: true; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
            }
            background: Rectangle { radius: 10; color: retryButton.down ? AppTheme.darkBlue : AppTheme.brandBlue }
        }
    }
}
