import QtQuick
import VeskChat

// Holds a side-pane page's place until that page exists: its title and a
// note saying so.
Rectangle {
    id: interim
    property string title
    color: AppTheme.windowBackground

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: interim.title
            textFormat: Text.PlainText
            font.family: AppTheme.titleFontFamily
            font.pixelSize: 20
            font.bold: true
            color: AppTheme.brandBlue
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Trang này đang được xây dựng"
            textFormat: Text.PlainText
            color: AppTheme.secondaryText
            font.pixelSize: 13
        }
    }
}
