import QtQuick
import VeskChat

// Picture bubbles: loaded (own and other, landscape and square, with a quote
// and the marks), a
// picture that fails to load (drawn as its file row), and a file message
// whose content type is a picture's.
Rectangle {
    id: scene
    color: AppTheme.windowBackground
    readonly property string picture: "qrc:/qt/qml/VeskChat/assets/logo.png"
    // A landscape picture drawn for these scenes (480 by 320).
    readonly property string photo: "qrc:/scenes/photo.jpg"

    component Bubble: SceneBubble {
        width: 490
        maxWidth: 208
        sentAt: new Date(2026, 11, 15, 9, 5)
        senderName: "Trần Thị Lan"
        hasAttachment: true
        fileName: "anh-hop-nhom.jpg"
        contentType: "image/jpeg"
        sizeBytes: 1536000
    }

    Column {
        x: 5
        y: 8
        width: 490
        spacing: 2
        Bubble { isMine: true; type: 1; imageUrl: scene.photo; content: "chú thích không hiện" }
        Bubble { isMine: false; type: 1; imageUrl: scene.picture; isPinned: true; isEdited: true }
    }

    Column {
        x: 505
        y: 8
        width: 490
        spacing: 2
        Bubble {
            isMine: false
            type: 1
            imageUrl: scene.photo
            replyToMessageId: "m1"
            replyToSenderName: "Nguyễn Văn Bình"
            replyToContent: "Gửi ảnh phòng họp giúp mình"
        }
        Bubble { isMine: false; type: 1; imageUrl: "file:///nonexistent/anh-hop-nhom.jpg"; maxWidth: 400 }
        Bubble { isMine: true; type: 2; imageUrl: "file:///nonexistent/scan.bin"; fileName: "scan.bin"; contentType: "image/png"; sizeBytes: 0; maxWidth: 400 }
    }
}
