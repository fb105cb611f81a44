import QtQuick
import QtQuick.Layouts
import VeskChat

// A section title of the information panel: small bold grey capitals, widely
// spaced, with room for a control at the right end.
RowLayout {
    id: label
    property string text
    default property alias trailing: end.data

    spacing: 8
    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: label.text
        textFormat: Text.PlainText
        color: AppTheme.secondaryText
        font.pixelSize: 11
        font.bold: true
        font.letterSpacing: 1.2
        elide: Text.ElideRight
    }
    Item {
        id: end
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: Math.max(childrenRect.height, 28)
    }
}
