import QtQuick
import VeskChat

// A round avatar: the picture (through the application's image cache) once it
// has loaded, the initial on brand blue while it loads, when it fails and when
// there is none; a green dot over the corner for a user who is online.
Item {
    id: avatar
    property string imageUrl
    property string name
    property real radius: 18
    property bool online: false

    implicitWidth: radius * 2
    implicitHeight: radius * 2

    AvatarPresenter { id: presenter; name: avatar.name }

    Rectangle {
        anchors.fill: parent
        radius: avatar.radius
        color: AppTheme.brandBlue
        visible: picture.status !== RoundImage.Ready
        Text {
            anchors.centerIn: parent
            text: presenter.initial
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pixelSize: Math.max(1, avatar.radius * 0.75)
        }
    }

    RoundImage {
        id: picture
        anchors.fill: parent
        source: avatar.imageUrl
        radius: avatar.radius
        visible: status === RoundImage.Ready
    }

    Rectangle {
        visible: avatar.online
        width: avatar.radius * 0.55
        height: width
        radius: width / 2
        x: avatar.width - width
        y: avatar.height - height
        color: AppTheme.success
        border.color: "white"
        border.width: 2
    }
}
