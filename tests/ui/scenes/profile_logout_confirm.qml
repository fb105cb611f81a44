import QtQuick
import VeskChat

// The question before the logout, over the account pane.
Rectangle {
    color: AppTheme.windowBackground
    Component.onCompleted: {
        Preview.seedProfile("Nguyễn Minh Anh", "qrc:/scenes/photo.jpg")
        pane.active = true
    }
    Loader {
        id: pane
        width: 340
        height: parent.height
        active: false
        sourceComponent: ProfilePage {
            id: profile
            Timer { running: true; interval: 50; onTriggered: profile.controller.logout() }
        }
    }
    DialogHost {}
}
