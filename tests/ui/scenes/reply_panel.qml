import QtQuick
import VeskChat

// The reply panel above the message field: answering a long text (one line,
// ellipsis), a picture without text (thumbnail), a file without text, and a
// picture that fails to load.
Rectangle {
    id: scene
    color: AppTheme.windowBackground
    readonly property string photo: "qrc:/scenes/photo.jpg"

    Column {
        x: 10
        y: 10
        width: 560
        spacing: 16
        ReplyPanel {
            width: parent.width
            senderName: "Trần Thị Lan"
            content: "Mình gửi lại bản tóm tắt: dự án cần hoàn thành phần giao diện trước thứ Sáu, sau đó kiểm thử trên cả Windows và Linux."
        }
        ReplyPanel { width: parent.width; senderName: "Nguyễn Văn Bình"; imageUrl: scene.photo }
        ReplyPanel { width: parent.width; senderName: "Lê Minh"; content: "" }
        ReplyPanel { width: parent.width; senderName: "Phạm Hà"; imageUrl: "file:///nonexistent/anh.png" }
    }
}
