import QtQuick
import VeskChat

// The quoted message above a reply: its sender and up to two lines of its text.
Rectangle {
    id: quote
    property string senderName
    property string text
    property real maximumWidth: 300

    implicitWidth: Math.min(maximumWidth, Math.max(senderLine.implicitWidth, textLine.implicitWidth) + 20)
    implicitHeight: lines.implicitHeight + 12
    radius: 6
    color: Qt.rgba(AppTheme.brandBlue.r, AppTheme.brandBlue.g, AppTheme.brandBlue.b, 0.08)

    Rectangle {
        width: 2
        height: parent.height
        color: AppTheme.brandBlue
    }
    Column {
        id: lines
        x: 10
        y: 6
        spacing: 2
        Text {
            id: senderLine
            width: Math.min(implicitWidth, quote.width - 20)
            text: quote.senderName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            font.bold: true
            color: AppTheme.darkBlue
        }
        Text {
            id: textLine
            width: Math.min(implicitWidth, quote.width - 20)
            text: quote.text
            textFormat: Text.PlainText
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 11
            color: AppTheme.secondaryText
        }
    }
}
