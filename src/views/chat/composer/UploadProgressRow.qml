import QtQuick
import VeskChat

// While a file uploads: an upload icon, "Đang gửi tệp", the progress bar and
// the rounded percentage (worked out by the composer's controller).
Item {
    id: row

    property real progress
    property string percentText

    implicitWidth: 480
    implicitHeight: 32

    AppIcon {
        id: icon
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "upload"
        size: 18
        color: AppTheme.brandBlue
    }
    Text {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: "Đang gửi tệp"
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: AppTheme.secondaryText
    }
    Rectangle {
        id: track
        objectName: "uploadTrack"
        anchors.left: label.right
        anchors.leftMargin: 10
        anchors.right: percent.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        height: 4
        radius: 2
        color: AppTheme.surfaceHighest
        Rectangle {
            objectName: "uploadFill"
            height: parent.height
            radius: 2
            width: parent.width * Math.max(0, Math.min(1, row.progress))
            color: AppTheme.brandBlue
        }
    }
    Text {
        id: percent
        objectName: "uploadPercent"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: row.percentText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: AppTheme.secondaryText
    }
}
