import QtQuick
import QtQuick.Controls
import VeskChat

// Stands in for the home layout until it is built.
Page {
    background: Rectangle { color: AppTheme.windowBackground }
    Column {
        anchors.centerIn: parent
        spacing: 12
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "TIN NHẮN"
            font.family: AppTheme.titleFontFamily
            font.pixelSize: 20
            font.bold: true
            font.letterSpacing: 0.3
            color: AppTheme.brandBlue
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Đã đăng nhập. Màn hình chính đang được xây dựng."
            textFormat: Text.PlainText
            color: AppTheme.secondaryText
            font.pixelSize: 14
        }
    }
}
