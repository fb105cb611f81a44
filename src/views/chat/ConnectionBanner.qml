import QtQuick
import VeskChat

// The amber strip that says the hub connection is being re-established; it
// takes no height while the connection is up.
Rectangle {
    id: banner

    property bool connected: App.connection.connected

    objectName: "connectionBanner"
    // Said by a screen reader while it shows; gone from the tree with it.
    Accessible.role: Accessible.AlertMessage
    Accessible.name: "Đang kết nối lại…"
    Accessible.ignored: connected
    implicitHeight: connected ? 0 : row.implicitHeight + 8
    Behavior on implicitHeight { NumberAnimation { duration: 120 } }
    height: implicitHeight
    clip: true
    color: banner.amber
    readonly property color amber: "#F59E0B"

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8
        // A small white spinner: an open ring turning.
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: "white"
                border.width: 1.5
            }
            Rectangle {
                x: parent.width / 2 - 2
                y: -1
                width: 4
                height: 4
                color: banner.amber
    readonly property color amber: "#F59E0B"
            }
            RotationAnimator on rotation {
                running: !banner.connected && banner.visible
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Đang kết nối lại…"
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pixelSize: 13
        }
    }
}
