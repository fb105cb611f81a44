import QtQuick
import QtQuick.Controls
import VeskChat

// The message being answered, above the message field: a blue bar, the
// sender's name over one line of the message (its text, else "Hình ảnh" or
// "File đính kèm"), a thumbnail of its picture, and a button that drops the
// reply. The texts come from ReplyPanelPresenter.
Rectangle {
    id: panel

    property string senderName
    property string content
    property string imageUrl
    signal closeRequested()

    implicitWidth: 480
    implicitHeight: 56
    color: AppTheme.surface

    ReplyPanelPresenter {
        id: presenter
        content: panel.content
        imageUrl: panel.imageUrl
    }

    // The hairline above the panel.
    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.outline
    }

    Rectangle {
        id: accent
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 40
        radius: 1.5
        color: AppTheme.brandBlue
    }
    Column {
        id: texts
        anchors.left: accent.right
        anchors.leftMargin: 10
        anchors.right: thumbnail.visible ? thumbnail.left : closeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: panel.senderName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 12
            font.bold: true
            color: AppTheme.brandBlue
        }
        Text {
            objectName: "replyText"
            width: parent.width
            text: presenter.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 12
            color: AppTheme.secondaryText
        }
    }
    RoundImage {
        id: thumbnail
        objectName: "replyThumbnail"
        visible: presenter.showsThumbnail
        anchors.right: closeButton.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 6
        source: presenter.showsThumbnail ? panel.imageUrl : ""

        // While the picture loads, and when it fails, a tinted square.
        Rectangle {
            z: -1
            anchors.fill: parent
            visible: thumbnail.status !== RoundImage.Ready
            radius: 6
            color: AppTheme.surfaceHighest
            AppIcon {
                anchors.centerIn: parent
                name: "image"
                size: 18
                color: AppTheme.hint
            }
        }
    }
    AbstractButton {
        id: closeButton
        objectName: "replyCloseButton"
        Accessible.name: "Hủy trả lời"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        contentItem: AppIcon { name: "close"; size: 18; color: closeButton.hovered ? AppTheme.text : AppTheme.secondaryText }
        background: Rectangle { radius: 8; color: closeButton.hovered ? AppTheme.surfaceHighest : "transparent" }
        onClicked: panel.closeRequested()
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
