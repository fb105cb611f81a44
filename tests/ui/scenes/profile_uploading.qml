import QtQuick
import VeskChat

// A new avatar on its way to the server: the card's avatar is covered and
// turns a white ring.
Item {
    Component.onCompleted: {
        Preview.seedProfile("Nguyễn Minh Anh", "qrc:/scenes/photo.jpg")
        home.active = true
        Preview.startAvatarUpload()
    }
    Loader {
        id: home
        anchors.fill: parent
        active: false
        sourceComponent: DesktopHomePage { Component.onCompleted: controller.selectedDestination = 2 }
    }
}
