// snapshot: server demo
import QtQuick
import VeskChat
import "chat_history.js" as History

// The open group with three messages that came while it was closed:
// "Tin nhắn mới" above the first of them; scrolled up a little, two more
// arrive, and the round button at the lower right counts them.
Item {
    id: scene

    property string groupId
    property int step: 0

    Component.onCompleted: {
        scene.groupId = History.seedDesignGroup(Preview)
        const say = (who, text, time) => Preview.seedMessage(scene.groupId, who, text, 0, time)
        say("chi.le", "Mọi người ơi, phòng 302 đổi sang phòng 305 nhé", "11:45")
        say("giang.hoang", "Ok, mình đã nhận", "11:47")
        say("binh.tran", "Biên bản đã gửi vào thư mục chung rồi", "11:52")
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
    // Loaded, then a little way up, then two messages from Chi.
    Timer {
        interval: 150
        repeat: true
        running: handle.chat !== null && handle.chat.hasConversation && !handle.chat.timeline.isLoading
        onTriggered: {
            const list = Preview.shownItemWhere(null, "messageList") as ListView
            if (list === null)
                return
            if (scene.step === 0) {
                list.contentY -= 120
                scene.step = 1
            } else if (scene.step === 1) {
                Preview.receive(scene.groupId, [
                    { content: "Nhớ mang theo bản in nhé", senderId: Preview.userId("chi.le"), senderName: "Lê Minh Chi" },
                    { content: "Mình tới sau 5 phút", senderId: Preview.userId("chi.le"), senderName: "Lê Minh Chi" }
                ])
                scene.step = 2
                stop()
                Preview.capture()
            }
        }
    }
    Loader { id: home; anchors.fill: parent; active: false; sourceComponent: DesktopHomePage {} }
}
