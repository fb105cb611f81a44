import QtQuick
import VeskChat

// The member picker creating a group: the name was left blank, two people
// are chosen (chips) and the results tick them.
Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer {
        running: true; interval: 50
        onTriggered: Preview.memberPicker(true, ["Trần Thị Bình", "Hồ Ngọc Lan"],
            ["Trần Thị Bình", "Hồ Ngọc Lan", "Nguyễn Văn An", "Trịnh Hoài Nam", "Lê Minh Chi"], "n", "name")
    }
}
