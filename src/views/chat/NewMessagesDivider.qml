import QtQuick
import VeskChat

// "Tin nhắn mới" above the first message that was unread when the
// conversation was opened: a thin brand-blue rule with the label in its
// middle.
Item {
    Accessible.role: Accessible.Separator
    Accessible.name: label.text
    implicitHeight: label.implicitHeight + 12

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: 16
        width: parent.width - 32
        height: 1
        color: AppTheme.brandBlue
        opacity: 0.5
    }
    Rectangle {
        anchors.centerIn: parent
        width: label.implicitWidth + 16
        height: label.implicitHeight + 4
        color: AppTheme.windowBackground
        Text {
            id: label
            objectName: "newMessagesDividerText"
            anchors.centerIn: parent
            text: "Tin nhắn mới"
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: AppTheme.brandBlue
        }
    }
}
