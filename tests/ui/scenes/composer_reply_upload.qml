import QtQuick
import VeskChat

// The composer answering a message while a file uploads (46%), above it the
// composer answering a picture, and an empty composer with its hint.
Rectangle {
    id: scene
    color: AppTheme.windowBackground
    readonly property string photo: "qrc:/scenes/photo.jpg"

    Column {
        x: 10
        y: 10
        width: 620
        spacing: 24
        DesktopComposer {
            width: parent.width
            height: implicitHeight
            showsReply: true
            replySenderName: "Trần Thị Lan"
            replyContent: "Mình gửi lại bản tóm tắt: dự án cần hoàn thành phần giao diện trước thứ Sáu, sau đó kiểm thử trên cả Windows và Linux."
            showsUpload: true
            uploadProgress: 0.456
            uploadPercent: "46%"
        }
        DesktopComposer {
            width: parent.width
            height: implicitHeight
            showsReply: true
            replySenderName: "Nguyễn Văn Bình"
            replyImageUrl: scene.photo
        }
        DesktopComposer {
            width: parent.width
            height: implicitHeight
        }
    }
}
