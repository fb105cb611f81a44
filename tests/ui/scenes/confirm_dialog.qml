import QtQuick
import QtQuick.Controls
import VeskChat

Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer { running: true; interval: 50; onTriggered: Preview.confirm("Xoá tin nhắn", "Mọi người sẽ thấy \"Tin nhắn đã bị xoá\" thay cho tin này.", "Xoá", true) }
}
