import QtQuick
import VeskChat

// "Ảnh đại diện" for a user who has an avatar: both options, as the avatar
// change opens it.
Item {
    Component.onCompleted: {
        Preview.seedProfile("Nguyễn Minh Anh", "qrc:/scenes/photo.jpg")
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
