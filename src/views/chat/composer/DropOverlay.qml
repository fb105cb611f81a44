import QtQuick
import VeskChat

// Over the message area while files are dragged over the pane. It takes no
// pointer input: the drop area beneath receives the drag.
Item {
    id: overlay

    Rectangle {
        anchors.fill: parent
        anchors.margins: 12
        radius: 16
        color: Qt.rgba(AppTheme.lightBlue.r, AppTheme.lightBlue.g, AppTheme.lightBlue.b, 0.85)
        border.width: 2
        border.color: AppTheme.brandBlue

        Column {
            anchors.centerIn: parent
            spacing: 10
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "upload"
                size: 48
                color: AppTheme.brandBlue
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Thả tệp vào đây để gửi"
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: AppTheme.brandBlue
            }
        }
    }
}
