import QtQuick
import QtQuick.Controls
import VeskChat

// The message being answered, above the compact input row: a rounded box
// with a blue bar, the sender's name over one line of the message (its text,
// else "Hình ảnh" or "File đính kèm"), a thumbnail of its picture and a
// button that drops the reply. The texts come from ReplyPanelPresenter.
Rectangle {
    id: box

    property string senderName
    property string content
    property string imageUrl
    signal closeRequested()

    implicitHeight: 52
    radius: 12
    color: AppTheme.surface
    border.width: 1
    border.color: AppTheme.outline

    ReplyPanelPresenter {
        id: presenter
        content: box.content
        imageUrl: box.imageUrl
    }

    Rectangle {
        id: bar
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 3
        height: 36
        radius: 1.5
        color: AppTheme.brandBlue
    }
    Column {
        anchors.left: bar.right
        anchors.leftMargin: 8
        anchors.right: thumbnail.visible ? thumbnail.left : closeButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "replySender"
            width: parent.width
            text: box.senderName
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
        visible: presenter.showsThumbnail
        anchors.right: closeButton.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        radius: 6
        source: presenter.showsThumbnail ? box.imageUrl : ""
    }
    AbstractButton {
        id: closeButton
        objectName: "replyCloseButton"
        Accessible.name: "Hủy trả lời"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 32
        implicitHeight: 32
        contentItem: AppIcon { name: "close"; size: 18; color: AppTheme.secondaryText }
        background: Rectangle { radius: 16; color: closeButton.pressed ? AppTheme.surfaceHighest : "transparent" }
        onClicked: box.closeRequested()
    }
}
