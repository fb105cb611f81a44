import QtQuick
import VeskChat

// An attachment as a row: its kind's icon, the file name (search hits
// highlighted) and, when known, its size.
Row {
    id: row
    property string fileName
    property string contentType
    property string sizeText
    property string searchQuery
    property real maximumWidth: 300
    property color textColor: AppTheme.text

    spacing: 10

    FileTypeIcon {
        fileName: row.fileName
        contentType: row.contentType
        size: 40
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        HighlightText {
            text: row.fileName
            query: row.searchQuery
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: row.textColor
            maximumWidth: Math.max(1, row.maximumWidth - 50)
        }
        Text {
            visible: row.sizeText !== ""
            text: row.sizeText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: row.textColor
            opacity: 0.75
        }
    }
}
