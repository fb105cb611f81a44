// snapshot: server demo
import QtQuick
import VeskChat
import "chat_history.js" as History

// Links in the open group's messages: the brand blue over plain text, the
// one under the pointer underlined with the pointing hand and its address
// as the tooltip, a search hit inside a link, and a script address that is
// no link.
Item {
    id: scene

    property string groupId
    property int step: 0

    Component.onCompleted: {
        scene.groupId = History.seedDesignGroup(Preview)
        const say = (who, text, time) => Preview.seedMessage(scene.groupId, who, text, 0, time)
        say("binh.tran", "Bản thiết kế trang chủ ở https://docs.vesk.vn/thiet-ke/trang-chu nhé, mọi người góp ý trước thứ Sáu", "11:30")
        say("demo", "Em xem rồi. Bảng màu ở https://mau.vesk.vn/bang-mau và phông chữ ở HTTPS://FONTS.VESK.VN/be-vietnam.", "11:34")
        say("chi.le", "Đừng bấm vào javascript:alert(1) mà ai đó gửi trong nhóm kia nhé", "11:40")
        Preview.seedRead(scene.groupId, "demo")
        Preview.signInAs("demo", "Demo@123")
    }
    Connections {
        target: Preview
        function onSignedIn() {
            App.selectedConversation.conversationId = scene.groupId
            home.active = true
        }
    }
    ChatHandle { id: handle; registry: App.chats; conversationId: home.active ? scene.groupId : "" }
    // Loaded, then the search for "bang-mau", then the pointer over the
    // first link.
    Timer {
        interval: 150
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            if (scene.step === 0) {
                Preview.keyClick(Qt.Key_F, Qt.ControlModifier)
                Preview.typeInto("searchField", "bang-mau")
                scene.step = 1
            } else if (scene.step === 1 && handle.chat.search.searchTotal > 0) {
                scene.step = 2
            } else if (scene.step === 2) {
                const card = Preview.shownItemWhere(null, "messageCard", "text",
                    "Bản thiết kế trang chủ ở https://docs.vesk.vn/thiet-ke/trang-chu nhé, mọi người góp ý trước thứ Sáu")
                if (card === null)
                    return
                const box = (card as MessageCard).linkRects[0]
                Preview.moveMouse(card, box.x + 20, box.y + box.height / 2)
                Preview.moveMouse(card, box.x + 24, box.y + box.height / 2)
                scene.step = 3
                stop()
                Preview.capture()
            }
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
