import QtQuick
import VeskChat

// A round avatar: the picture (through the application's image cache) once it
// has loaded, the initial on brand blue while it loads, when it fails and when
// there is none; a green dot over the corner for a user who is online. One
// drawn item (and the dot): lists show an avatar on every row.
RoundImage {
    id: avatar
    property string imageUrl
    property string name
    property bool online: false

    radius: 18
    implicitWidth: radius * 2
    implicitHeight: radius * 2
    source: avatar.imageUrl
    placeholderName: avatar.name
    placeholderColor: AppTheme.brandBlue
    Accessible.role: Accessible.Graphic
    Accessible.name: avatar.name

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
