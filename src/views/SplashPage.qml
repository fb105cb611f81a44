import QtQuick
import QtQuick.Controls
import VeskChat

// Shown at every start while the stored session or launch token is tried.
Page {
    // Its title names the page for assistive tools.
    title: "VESK Chat"
    background: Rectangle { color: AppTheme.windowBackground }

    SplashController {
        id: controller
        login: App.login
        shell: App.mainApp
        launch: App.launch
    }
    // As a separate task once the screen is up, not while it is built.
    Timer { interval: 0; running: true; onTriggered: controller.start() }

    Column {
        anchors.centerIn: parent
        spacing: 28
        Image {
            source: "qrc:/qt/qml/VeskChat/assets/logo.png"
            width: 160
            fillMode: Image.PreserveAspectFit
            anchors.horizontalCenter: parent.horizontalCenter
        }
        BusyIndicator {
            running: true
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
