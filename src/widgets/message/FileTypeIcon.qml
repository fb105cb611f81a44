import QtQuick
import VeskChat

// A rounded square tinted with the file kind's colour, holding its icon.
Rectangle {
    id: icon
    property string fileName
    property string contentType
    property real size: 40

    FileTypePresenter { id: kind; fileName: icon.fileName; contentType: icon.contentType }

    implicitWidth: size
    implicitHeight: size
    radius: size * 0.22
    color: Qt.rgba(kind.color.r, kind.color.g, kind.color.b, 0.12)

    AppIcon {
        anchors.centerIn: parent
        name: kind.icon
        size: Math.round(icon.size * 0.56)
        color: kind.color
    }
}
