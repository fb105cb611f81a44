import QtQuick
import QtQuick.Controls
import VeskChat

Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer { running: true; interval: 50; onTriggered: Preview.textInput("Chào cả nhóm, chiều nay 3 giờ họp giao ban nhé 👍", "Sửa tin nhắn", 6) }
}
