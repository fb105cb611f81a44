import QtQuick
import VeskChat

// A division's heading, the top of its card; a division without people is a
// card of its own, rounded at the bottom as well.
Item {
    id: row
    property string label
    property bool isLast: false
    Accessible.role: Accessible.Heading
    Accessible.name: label

    ContactCardSlice {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: row.isLast ? 6 : 0
        roundTop: true
        roundBottom: row.isLast

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: row.isLast ? 8 : 4
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.bold: true
            color: AppTheme.brandBlue
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
