import QtQuick
import VeskChat

// The day label above the first message of a day in the message list.
Item {
    id: separator

    property string text
    Accessible.role: Accessible.Heading
    Accessible.name: text

    implicitWidth: pill.width
    implicitHeight: pill.height + 12

    Rectangle {
        id: pill
        anchors.centerIn: parent
        width: label.implicitWidth + 20
        height: label.implicitHeight + 6
        radius: 10
        color: AppTheme.surfaceHighest
        Text {
            id: label
            objectName: "dateSeparatorText"
            anchors.centerIn: parent
            text: separator.text
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: AppTheme.secondaryText
        }
    }
}
