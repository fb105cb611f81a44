import QtQuick
import VeskChat

// The bubble of a text, image or file message: sender name (another user's
// message), quoted reply, body or file row, and the time row with the pin and
// edit marks, all drawn by one MessageCard; the picture is an item of its
// own, placed where the card leaves room, its rounded corners showing the
// card's fill.
Item {
    id: body
    property bubbleValue message
    property string searchQuery
    property real maxWidth: 520
    property real imageMaxWidth: 300
    property bool attachmentsInteractive: false
    signal attachmentTapped()
    // A link of the text was clicked.
    signal linkTapped(string url)
    readonly property color fillColor: card.fillColor

    // The picture is made only for picture messages: a list creates and
    // pools delegates as it scrolls.
    readonly property int pictureStatus: imageBox.item ? (imageBox.item as BubblePicture).status : RoundImage.Null
    readonly property bool showsImage: message.isImage && pictureStatus !== RoundImage.Error
    readonly property bool showsFileRow: message.isFile || (message.isImage && pictureStatus === RoundImage.Error)
    // A picture keeps a thin margin; the lines around it sit a little further in.
    readonly property real pad: card.pad
    readonly property real inset: card.inset
    readonly property real inner: card.inner

    implicitWidth: card.implicitWidth
    implicitHeight: card.bubbleHeight

    // Frame, name, text and time row: one drawn item.
    MessageCard {
        id: card
        objectName: "messageCard"
        width: body.width
        height: body.height + 1
        message: body.message
        query: body.searchQuery
        pictureFrame: body.showsImage
        maxWidth: body.maxWidth
        mediaSize: imageBox.visible ? Qt.size(imageBox.width, imageBox.height) : Qt.size(0, 0)
        fileRow: body.showsFileRow
    }

    Loader {
        id: imageBox
        active: body.message.isImage
        visible: body.showsImage
        x: card.pad
        y: card.mediaY
        // The Loader's source is set the first time the part is needed: most
        // messages never need it, and a reused row may need it later.
        property bool sourceSet: false
        function load() {
            if (active && !sourceSet) {
                sourceSet = true
                setSource("BubblePicture.qml", { body: body })
            }
        }
        onActiveChanged: load()
        Component.onCompleted: load()
    }

    // The pointer and clicks over the text's links, made for a text that
    // holds one.
    Loader {
        id: linkLayer
        active: body.message.hasLinks
        width: card.width
        height: card.bubbleHeight
        property bool sourceSet: false
        function load() {
            if (active && !sourceSet) {
                sourceSet = true
                setSource("BubbleLinks.qml", { card: card, body: body })
            }
        }
        onActiveChanged: load()
        Component.onCompleted: load()
    }

    // The clicks and pointer of the file row (which the card draws) or the
    // picture.
    Item {
        visible: body.showsFileRow || body.showsImage
        Accessible.role: Accessible.Button
        Accessible.name: body.showsImage ? "Hình ảnh" : body.message.fileName
        Accessible.onPressAction: if (body.attachmentsInteractive) body.attachmentTapped()
        // No Tab stop of its own: Enter and the menu act on the focused message.
        Accessible.focusable: false
        x: card.attachmentRect.x
        y: card.attachmentRect.y
        width: card.attachmentRect.width
        height: card.attachmentRect.height
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        TapHandler {
            enabled: body.attachmentsInteractive
            onTapped: body.attachmentTapped()
        }
    }
}
