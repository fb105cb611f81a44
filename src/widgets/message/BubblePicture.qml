import QtQuick
import QtQuick.Controls
import VeskChat

// The picture of an image message: a grey box with a spinner while it
// loads, rounded corners framed in the bubble's colour once it has.
Item {
    id: pictureBox
    property MessageBubbleBody body
    readonly property alias status: picture.status
    width: Math.min(pictureBox.body.imageMaxWidth, pictureBox.body.inner)
    height: picture.status === Image.Ready && picture.implicitWidth > 0
            ? Math.round(width * picture.implicitHeight / picture.implicitWidth) : 160

    Rectangle {
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.04)
        Loader {
            anchors.centerIn: parent
            active: picture.status === Image.Loading
            sourceComponent: BusyIndicator {
                width: 28
                height: 28
                running: true
            }
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        source: pictureBox.body.presenter.imageUrl
        // Decoded at the width it is shown at: a picture drawn at its own
        // size is copied, where a larger one would be scaled in every frame.
        sourceSize.width: Math.ceil(pictureBox.width)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: status === Image.Ready
    }
    // Rounds the picture's corners: a frame in the bubble's own colour
    // whose inner edge has radius 9 covers what lies outside it.
    Rectangle {
        visible: picture.visible
        anchors.fill: parent
        anchors.margins: -pictureBox.body.pad
        radius: 9 + pictureBox.body.pad
        color: "transparent"
        border.width: pictureBox.body.pad
        border.color: pictureBox.body.fillColor
    }
}
