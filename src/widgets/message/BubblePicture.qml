import QtQuick
import QtQuick.Controls
import VeskChat

// The picture of an image message: a grey box with a spinner while it
// loads, then the picture with its corners rounded, over the bubble's own
// fill.
Item {
    id: pictureBox
    property MessageBubbleBody body
    readonly property alias status: picture.status
    width: Math.min(pictureBox.body.imageMaxWidth, pictureBox.body.inner)
    // At its own shape, but never more than maxAspect times as tall as wide
    // (a longer strip is cropped around its centre).
    height: picture.status === RoundImage.Ready && picture.pictureSize.width > 0
            ? Math.min(Math.round(width * picture.pictureSize.height / picture.pictureSize.width),
                       picture.maxAspect * width)
            : 160

    // Set once a picture has been loading for a moment: most come from the
    // disk cache within a frame or two, where a spinner would only flicker
    // (and a list row would make one for nothing).
    property bool slow: false
    Timer {
        id: slowTimer
        interval: 300
        running: picture.status === RoundImage.Loading
        onTriggered: pictureBox.slow = true
    }

    Rectangle {
        anchors.fill: parent
        visible: picture.status !== RoundImage.Ready
        radius: 9
        color: Qt.rgba(0, 0, 0, 0.04)
        Loader {
            anchors.centerIn: parent
            active: pictureBox.slow && picture.status === RoundImage.Loading
            sourceComponent: BusyIndicator {
                width: 28
                height: 28
                running: true
            }
        }
    }
    RoundImage {
        id: picture
        anchors.fill: parent
        radius: 9
        source: pictureBox.body.message.imageUrl
        // Kept at the width it is shown at: a picture drawn at its own size
        // is copied, where a larger one would be scaled.
        decodeWidth: Math.ceil(pictureBox.width)
        visible: status === RoundImage.Ready
        onSourceChanged: {
            pictureBox.slow = false
            if (slowTimer.running)
                slowTimer.restart()
        }
        onStatusChanged: {
            if (status !== RoundImage.Loading)
                pictureBox.slow = false
        }
    }
}
