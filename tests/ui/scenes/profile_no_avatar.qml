import QtQuick
import VeskChat

// A user without an avatar and with a name too long for the card: the
// initial stands in for the picture and the name shrinks to fit one line.
Item {
    Component.onCompleted: {
        Preview.seedProfile("Tôn Nữ Hoàng Phương Thảo Nguyên - Phòng Kế hoạch Tổng hợp", "")
        home.active = true
    }
    Loader {
        id: home
        anchors.fill: parent
        active: false
        sourceComponent: DesktopHomePage { Component.onCompleted: controller.selectedDestination = 2 }
    }
}
