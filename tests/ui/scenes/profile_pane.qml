import QtQuick
import VeskChat

// The account pane of a user with an avatar, beside the rest of the home.
Item {
    Component.onCompleted: {
        Preview.seedProfile("Nguyễn Minh Anh", "qrc:/scenes/photo.jpg")
        home.active = true
    }
    Loader {
        id: home
        anchors.fill: parent
        active: false
        sourceComponent: DesktopHomePage { Component.onCompleted: controller.selectedDestination = 2 }
    }
}
