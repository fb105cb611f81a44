import QtQuick
import VeskChat

// The information column of a group the user administers: administrators
// and members (two online), the rename, add, grant and remove controls, and
// the pictures, files and links of the loaded messages.
Item {
    readonly property string photo: "qrc:/scenes/photo.jpg"
    readonly property string logo: "qrc:/qt/qml/VeskChat/assets/logo.png"
    Component.onCompleted: {
        Preview.seedConversation("Minh Anh", "g1", "Phòng Kế hoạch", true, [
            { id: "u2", name: "Trần Thu Hà", admin: false },
            { id: "me", name: "Minh Anh", admin: true },
            { id: "u3", name: "Lê Văn Bình", admin: true },
            { id: "u4", name: "Phạm Quốc Cường với một cái tên rất dài", admin: false },
            { id: "u5", name: "Đỗ Mai", admin: false }
        ])
        App.selectedConversation.conversationId = "g1"
        home.active = true
        home.item.controller.infoOpen = true
        Preview.setOnline(["u2", "u3"])
        Preview.receive("g1", [
            { fileName: "bao-cao-quy-4.pdf", contentType: "application/pdf", url: "http://h/f/1" },
            { fileName: "anh-1.jpg", contentType: "image/jpeg", url: photo },
            { content: "Xem https://vesk.vn/ke-hoach/2027?tab=tong-quan và http://intranet.local/lich" },
            { fileName: "danh-sach.xlsx", contentType: "application/vnd.ms-excel", url: "http://h/f/2" },
            { fileName: "logo.png", contentType: "image/png", url: logo },
            { fileName: "anh-2.jpg", contentType: "image/jpeg", url: photo },
            { fileName: "bien-ban.docx", contentType: "application/msword", url: "http://h/f/3" },
            { fileName: "anh-3.jpg", contentType: "image/jpeg", url: photo },
            { fileName: "anh-4.png", contentType: "image/png", url: logo },
            { fileName: "anh-5.jpg", contentType: "image/jpeg", url: photo }
        ])
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
