import QtQuick
import VeskChat

// The objects behind one open conversation, the same in either layout: the
// handle that keeps its ChatVM, the pane's controller and the message
// commands. The screen that declares it follows the controller's requests
// (focus, emptying the search field) on its own body.
QtObject {
    id: open

    property string conversationId
    // The screen whose lifetime bounds the message commands.
    required property QtObject owner

    readonly property ChatVM chat: handle.chat
    readonly property ChatHandle handle: ChatHandle {
        registry: App.chats
        conversationId: open.conversationId
    }
    readonly property ChatPaneController controller: ChatPaneController {
        objectName: "chatController"
        chat: open.handle.chat
        onlineUsers: App.onlineUsers
        toast: AppToast
    }
    readonly property MessageActions actions: MessageActions {
        owner: open.owner
        chat: open.handle.chat
        conversations: App.conversations
        dialogs: App.dialogs
        toast: AppToast
        onReplyRequested: messageId => open.controller.reply(messageId)
    }
}
