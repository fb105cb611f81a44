import QtQuick
import VeskChat

// A sign-in waiting for the server's answer: the button shows progress.
LoginPage {
    Timer {
        running: true; interval: 50
        onTriggered: {
            Preview.fillLogin("demo", "Demo@123")
            Preview.signIn()
        }
    }
}
