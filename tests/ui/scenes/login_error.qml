import QtQuick
import VeskChat

// A sign-in that cannot reach the server: the error line under the fields.
LoginPage {
    Timer {
        running: true; interval: 50
        onTriggered: {
            Preview.refuseConnections()
            Preview.fillLogin("nguyen.van.an", "mật khẩu sai")
            Preview.signIn()
        }
    }
}
