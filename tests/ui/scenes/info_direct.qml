import QtQuick
import VeskChat

// The information column of a direct conversation: the header, the search
// row and the media only (no members, no rename, no "Rời nhóm"); 14 links of
// which 10 are listed.
Item {
    readonly property string photo: "qrc:/scenes/photo.jpg"
    Component.onCompleted: {
        Preview.seedConversation("Minh Anh", "d1", "Trần Thu Hà", false, [
            { id: "me", name: "Minh Anh", admin: false },
            { id: "u2", name: "Trần Thu Hà", admin: false }
        ])
        App.selectedConversation.conversationId = "d1"
        home.active = true
        home.item.controller.infoOpen = true
        var messages = [
            { fileName: "anh-chup.jpg", contentType: "image/jpeg", url: photo },
            { fileName: "hop-dong.pdf", contentType: "application/pdf", url: "http://h/f/9" }
        ]
        for (var i = 1; i <= 7; ++i)
            messages.push({ content: "https://vesk.vn/tai-lieu/" + i + " và http://a.vn/" + i })
        Preview.receive("d1", messages)
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
