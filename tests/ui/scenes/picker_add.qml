import QtQuick
import VeskChat

// The member picker adding members: no name field, one chip, many results.
Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer {
        running: true; interval: 50
        onTriggered: Preview.memberPicker(false, ["Phạm Quốc Dũng"],
            ["Phạm Quốc Dũng", "Vũ Đức Hải", "Đặng Thị Hoa", "Bùi Gia Khánh", "Đỗ Tùng Lâm", "Hồ Ngọc Lan",
             "Ngô Thành Long", "Dương Thanh Mai", "Lý Nhật Minh"], "d", "")
    }
}
