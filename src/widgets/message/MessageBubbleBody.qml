import QtQuick
import VeskChat

// The bubble of a text, image or file message: sender name (another user's
// message), quoted reply, body and the time row with the pin and edit marks.
Item {
    id: body
    required property MessageBubblePresenter presenter
    property bool isMine: false
    property string senderName
    property string content
    property string searchQuery
    property string imageUrl
    property string fileName
    property string contentType
    property real maxWidth: 520
    property real imageMaxWidth: 300
    property bool attachmentsInteractive: false
    signal attachmentTapped()
    readonly property color fillColor: bubbleFill.color

    // The parts only some messages have are made only for those (quote,
    // picture, file row): a list makes and drops bubbles as it scrolls.
    readonly property int pictureStatus: imageBox.item ? (imageBox.item as BubblePicture).status : Image.Null
    readonly property bool showsImage: presenter.form === MessageBubblePresenter.Image
                                       && pictureStatus !== Image.Error
    readonly property bool showsFileRow: presenter.form === MessageBubblePresenter.File
                                         || (presenter.form === MessageBubblePresenter.Image
                                             && pictureStatus === Image.Error)
    // An own text message without text and without attachment holds its time
    // row alone: a small bubble with the time (and its marks), nothing above.
    readonly property bool timeOnly: !nameText.visible && !quoteBox.visible && !bodyText.visible
                                     && !imageBox.visible && !fileBox.visible
    // A picture keeps a thin margin; the lines around it sit a little further in.
    readonly property real pad: showsImage ? 4 : 12
    readonly property real inset: showsImage ? 6 : 0
    readonly property real inner: Math.max(0, maxWidth - 2 * pad)
    // The widest line above the time row, which keeps to the trailing edge.
    readonly property real contentWidth: Math.max(nameText.visible ? nameText.width + inset : 0,
                                                  quoteBox.visible ? quoteBox.width + 2 * inset : 0,
                                                  bodyText.visible ? bodyText.width : 0,
                                                  imageBox.visible ? imageBox.width : 0,
                                                  fileBox.visible ? fileBox.width + 2 * inset : 0)

    implicitWidth: Math.min(maxWidth, lines.width + 2 * pad)
    implicitHeight: lines.height + (showsImage ? 4 + 6 : timeOnly ? 6 + 6 : 8 + 8)

    Rectangle {
        y: 1
        width: parent.width
        height: parent.height
        radius: 12
        color: "#24000000"
    }
    // Without a picture the fill carries the hairline border itself: one
    // node less per bubble.
    Rectangle {
        id: bubbleFill
        anchors.fill: parent
        radius: 12
        color: body.isMine ? AppTheme.ownBubble : "white"
        border.width: body.showsImage ? 0 : 0.5
        border.color: "#12000000"
    }

    Column {
        id: lines
        x: body.pad
        y: body.showsImage ? 4 : body.timeOnly ? 6 : 8

        Text {
            id: nameText
            visible: !body.isMine
            x: body.inset
            width: Math.min(implicitWidth, body.inner - 2 * body.inset)
            bottomPadding: body.showsImage ? 4 : 2
            text: body.senderName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.bold: true
            color: AppTheme.darkBlue
        }

        Loader {
            id: quoteBox
            active: body.presenter.showsQuote
            visible: active
            x: body.inset
            // Each part's file is set the first time the part is needed: most
            // messages never need it, and a reused row may need it later.
            property bool sourceSet: false
            function load() {
                if (active && !sourceSet) {
                    sourceSet = true
                    setSource("BubbleQuote.qml", { body: body })
                }
            }
            onActiveChanged: load()
            Component.onCompleted: load()
        }

        HighlightText {
            id: bodyText
            visible: body.presenter.form === MessageBubblePresenter.Text && body.content !== ""
            text: body.content
            query: body.searchQuery
            font.pixelSize: 14
            lineHeight: 1.4
            color: AppTheme.text
            maximumWidth: body.inner
        }

        Loader {
            id: imageBox
            active: body.presenter.form === MessageBubblePresenter.Image
            visible: body.showsImage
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

        Loader {
            id: fileBox
            active: body.showsFileRow
            visible: active
            x: body.inset
            property bool sourceSet: false
            function load() {
                if (active && !sourceSet) {
                    sourceSet = true
                    setSource("BubbleFileRow.qml", { body: body })
                }
            }
            onActiveChanged: load()
            Component.onCompleted: load()
        }

        Item {
            width: Math.max(timeRow.implicitWidth + 2 * body.inset, body.contentWidth)
            height: timeRow.implicitHeight + (body.timeOnly ? 0 : body.showsImage ? 5 : 3)
            Row {
                id: timeRow
                anchors.right: parent.right
                anchors.rightMargin: body.inset
                anchors.bottom: parent.bottom
                spacing: 3
                AppIcon {
                    visible: body.presenter.showsPin
                    // Shaped only on the few rows that show it.
                    name: visible ? "push_pin" : ""
                    size: 11
                    color: AppTheme.brandBlue
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: body.presenter.timeText
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: AppTheme.secondaryText
                }
            }
        }
    }

    // Over a picture the hairline border is drawn over the contents, the
    // picture's frame included.
    Rectangle {
        visible: body.showsImage
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: "#12000000"
    }
}
