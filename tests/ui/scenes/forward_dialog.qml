import QtQuick
import QtQuick.Controls
import VeskChat

Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer {
        running: true; interval: 50
        onTriggered: Preview.forward(["Phòng Phát triển phần mềm", "Trần Thị Bình", "Thông báo công ty",
                                      "Dự án VESK Chat", "Bóng đá cuối tuần ⚽", "Lê Minh Chí"], 2)
    }
}
