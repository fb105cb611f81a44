import QtQuick
import VeskChat

// One file bubble per kind, own and other in turn: the kind's colour and icon,
// the size text (none for 0 bytes), a search hit in a file name.
Rectangle {
    color: AppTheme.windowBackground

    component FileBubble: SceneBubble {
        required property var modelData
        required property int index
        width: 490
        maxWidth: 400
        sentAt: new Date(2026, 11, 15, 9, 5)
        senderName: "Trần Thị Lan"
        isMine: index % 2 === 0
        type: 2
        hasAttachment: true
        fileName: modelData[0]
        contentType: modelData[1]
        sizeBytes: modelData[2]
        searchQuery: modelData[3]
    }

    Column {
        x: 5
        y: 8
        width: 490
        spacing: 2
        Repeater {
            model: [
                ["photo.JPG", "application/octet-stream", 2400000, ""],
                ["clip.mp4", "video/mp4", 52428800, ""],
                ["ghi-am.m4a", "audio/mp4", 734003, ""],
                ["Hợp đồng.pdf", "application/pdf", 1048575, "đồng"],
                ["Biên bản cuộc họp giao ban tuần thứ ba của phòng kỹ thuật.docx", "", 1536, ""]
            ]
            FileBubble {}
        }
    }
    Column {
        x: 505
        y: 8
        width: 490
        spacing: 2
        Repeater {
            model: [
                ["Bảng lương.xlsx", "", 1023, ""],
                ["Thuyết trình.pptx", "", 5242880, ""],
                ["report.tar.gz", "", 104857600, ""],
                ["notes.md", "text/markdown", 0, ""],
                [".bashrc", "", 220, ""]
            ]
            FileBubble {}
        }
    }
}
