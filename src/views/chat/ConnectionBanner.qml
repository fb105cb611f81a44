import QtQuick
import QtQuick.Controls
import VeskChat

// The amber strip that says the hub connection is being re-established; it
// takes no height while the connection is up.
Rectangle {
    id: banner

    property bool connected: App.connection.connected

    objectName: "connectionBanner"
    implicitHeight: connected ? 0 : row.implicitHeight + 8
    Behavior on implicitHeight { NumberAnimation { duration: 120 } }
    height: implicitHeight
    clip: true
    color: "#F59E0B"

    Row {
        id: row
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
            color: "white"
            font.bold: true
            font.pixelSize: 13
        }
    }
}
