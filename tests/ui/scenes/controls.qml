import QtQuick
import QtQuick.Controls
import VeskChat

// Drop-down open, a pop-over, the error view and the back buttons.
Rectangle {
    color: AppTheme.windowBackground
    AppDropdown {
        id: dropdown
        x: 40; y: 40; width: 320
        leadingIcon: "category"
        labels: ["Phòng Kế hoạch", "Phòng Kỹ thuật", "Phòng Hành chính – Nhân sự", "Ban Giám đốc"]
        selectedIndex: 1
    }
    OutlinedButton {
        id: anchorButton
        x: 560; y: 300; text: "😀 Cảm xúc"
        onClicked: popover.toggle()
    }
    AppPopover {
        id: popover
        anchorItem: anchorButton
        width: 280; height: 56
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 8
                Repeater {
                    model: ["👍", "❤️", "😂", "😮", "😢", "😡"]
                    Text { required property string modelData; text: modelData; font.pixelSize: 26 }
                }
            }
        }
    }
    AppErrorView {
        x: 40; y: 420; width: 420; height: 260
        message: "Không tải được danh sách cuộc trò chuyện"
    }
    Row {
        x: 560; y: 500; spacing: 12
        AppBackButton {}
        Rectangle { width: 60; height: 36; color: AppTheme.brandBlue; radius: 6; AppBackButton { light: true; anchors.centerIn: parent } }
        OutlinedButton { text: "Hủy" }
        FilledButton { text: "Lưu" }
    }
    Timer { interval: 100; running: true; onTriggered: { dropdown.toggle(); popover.openAtAnchor() } }
}
