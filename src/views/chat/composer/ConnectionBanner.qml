import QtQuick
import QtQuick.Controls
import VeskChat

// Under the chat header and atop the conversation list: an amber strip while
// the hub connection is being re-established, no height otherwise.
Rectangle {
    id: banner

    property bool connected: App.connection ? App.connection.connected : true

    implicitHeight: connected ? 0 : content.implicitHeight + 8
    height: implicitHeight
    clip: true
    color: "#F59E0B"
    Behavior on height { NumberAnimation { duration: 120 } }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        BusyIndicator {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            padding: 0
            running: !banner.connected
            palette.dark: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Đang kết nối lại…"
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.bold: true
            color: "white"
        }
    }
}
