import QtQuick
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
        // A small white spinner: three quarters of a ring, turning.
        Canvas {
            id: spinner
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = "white"
                ctx.lineWidth = 1.5
                ctx.beginPath()
                ctx.arc(5, 5, 4, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: !banner.connected
            }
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
