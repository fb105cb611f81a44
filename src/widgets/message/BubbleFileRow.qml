import QtQuick
import VeskChat

// The file row of a file message, or of a picture that failed to load.
Item {
    id: fileBox
    property MessageBubbleBody body
    width: fileRow.implicitWidth
    height: fileRow.implicitHeight
    MessageFileRow {
        id: fileRow
        fileName: fileBox.body.presenter.fileName
        contentType: fileBox.body.presenter.contentType
        sizeText: fileBox.body.presenter.sizeText
        searchQuery: fileBox.body.presenter.searchQuery
        maximumWidth: fileBox.body.inner - 2 * fileBox.body.inset
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler {
        enabled: fileBox.body.attachmentsInteractive
        onTapped: fileBox.body.attachmentTapped()
    }
}
