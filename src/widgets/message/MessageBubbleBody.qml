import QtQuick
import QtQuick.Controls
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

    readonly property bool showsImage: presenter.form === MessageBubblePresenter.Image
                                       && picture.status !== Image.Error
    readonly property bool showsFileRow: presenter.form === MessageBubblePresenter.File
                                         || (presenter.form === MessageBubblePresenter.Image
                                             && picture.status === Image.Error)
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
    Rectangle {
        id: bubbleFill
        anchors.fill: parent
        radius: 12
        color: body.isMine ? AppTheme.ownBubble : "white"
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

        Item {
            id: quoteBox
            visible: body.presenter.showsQuote
            x: body.inset
            width: quote.width
            height: quote.height + 6
            QuotedReply {
                id: quote
                width: implicitWidth
                height: implicitHeight
                maximumWidth: body.inner - 2 * body.inset
                senderName: body.presenter.quoteSender
                text: body.presenter.quoteText
            }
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

        Item {
            id: imageBox
            visible: body.showsImage
            width: Math.min(body.imageMaxWidth, body.inner)
            height: picture.status === Image.Ready && picture.implicitWidth > 0
                    ? Math.round(width * picture.implicitHeight / picture.implicitWidth) : 160

            Rectangle {
                anchors.fill: parent
                visible: picture.status !== Image.Ready
                radius: 9
                color: Qt.rgba(0, 0, 0, 0.04)
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    running: picture.status === Image.Loading
                }
            }
            Image {
                id: picture
                anchors.fill: parent
                source: body.presenter.form === MessageBubblePresenter.Image ? body.imageUrl : ""
                sourceSize.width: 600
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                visible: status === Image.Ready
            }
            // Rounds the picture's corners: a frame in the bubble's own colour
            // whose inner edge has radius 9 covers what lies outside it.
            Rectangle {
                visible: picture.visible
                anchors.fill: parent
                anchors.margins: -body.pad
                radius: 9 + body.pad
                color: "transparent"
                border.width: body.pad
                border.color: bubbleFill.color
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler {
                enabled: body.attachmentsInteractive
                onTapped: body.attachmentTapped()
            }
        }

        Item {
            id: fileBox
            visible: body.showsFileRow
            x: body.inset
            width: fileRow.implicitWidth
            height: fileRow.implicitHeight
            MessageFileRow {
                id: fileRow
                fileName: body.fileName
                contentType: body.contentType
                sizeText: body.presenter.sizeText
                searchQuery: body.searchQuery
                maximumWidth: body.inner - 2 * body.inset
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler {
                enabled: body.attachmentsInteractive
                onTapped: body.attachmentTapped()
            }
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
                    name: "push_pin"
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

    // The hairline border is drawn over the contents, the picture's frame included.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 0.5
        border.color: "#12000000"
    }
}
