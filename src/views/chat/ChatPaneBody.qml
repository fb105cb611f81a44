import QtQuick
import QtQuick.Layouts
import VeskChat

// What lies between a chat pane's header and its composer, in either
// layout: the connection banner, the pinned messages, the message list and
// the typing line.
ColumnLayout {
    id: body

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    // The compact layout's list: its rows and gestures.
    property bool compact: false
    readonly property alias messageList: messageList
    // A tap on the messages (the compact layout puts the keyboard away).
    signal messagesTapped()

    spacing: 0

    ConnectionBanner { Layout.fillWidth: true }

    PinnedMessagesBar {
        objectName: "pinnedBar"
        Layout.fillWidth: true
        visible: body.chat.timeline.pinnedCount > 0
        // The pinned list's model derives from a helper base the type
        // information does not describe.
        // qmllint disable type
        model: body.chat.timeline.pinnedModel
        // qmllint enable type
        canUnpin: !body.chat.isLocked
        onJump: messageId => body.controller.jumpToMessage(messageId)
        onUnpin: messageId => { if (!body.chat.isLocked) body.actions.togglePin(messageId) }
    }

    ChatMessageList {
        id: messageList
        Layout.fillWidth: true
        Layout.fillHeight: true
        chat: body.chat
        controller: body.controller
        actions: body.actions
        compact: body.compact

        TapHandler {
            enabled: body.compact
            onTapped: body.messagesTapped()
        }
    }

    Text {
        objectName: "typingLine"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.bottomMargin: body.compact ? 2 : 0
        visible: text !== ""
        text: body.chat.timeline.typingText
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.italic: true
        color: AppTheme.secondaryText
    }
}
