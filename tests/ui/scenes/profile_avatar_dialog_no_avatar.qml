import QtQuick
import VeskChat

// "Ảnh đại diện" for a user without an avatar: only a picture from the
// computer is offered.
Item {
    Component.onCompleted: {
        Preview.seedProfile("Nguyễn Minh Anh", "")
        home.active = true
    }
    Loader {
        id: home
        anchors.fill: parent
        active: false
        sourceComponent: DesktopHomePage {
            id: page
            Component.onCompleted: controller.selectedDestination = 2
            Timer { running: true; interval: 50; onTriggered: page.controller.changeAvatar() }
        }
    }
    DialogHost {}
}
