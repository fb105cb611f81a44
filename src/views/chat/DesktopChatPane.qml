pragma ComponentBehavior: Bound

import QtQuick
import VeskChat

// One open conversation in the chat area of the home layout: header (or the
// search bar), connection banner, pinned messages, the message list, the
// typing line and the composer. The home layout builds a new pane for another
// conversation.
FocusScope {
    id: pane

    property string conversationId
    signal toggleInfo()

    readonly property ChatVM chat: handle.chat
    readonly property alias controller: controller
    readonly property alias messageActions: messageActions

    ChatHandle {
        id: handle
        registry: App.chats
        conversationId: pane.conversationId
    }

    ChatPaneController {
        id: controller
        chat: handle.chat
        onlineUsers: App.onlineUsers
        toast: AppToast
        onFocusSearchRequested: { if (pane.body) pane.body.focusSearch() }
        onFocusComposerRequested: { if (pane.body) pane.body.focusComposer() }
        onClearSearchRequested: { if (pane.body) pane.body.clearSearch() }
    }

    MessageActions {
        id: messageActions
        owner: pane
        chat: handle.chat
        conversations: App.conversations
        dialogs: App.dialogs
        toast: AppToast
        onReplyRequested: messageId => controller.reply(messageId)
    }

    readonly property DesktopChatPaneBody body: loader.item as DesktopChatPaneBody

    // Ctrl+F / Meta+F wherever the focus is inside the pane.
    Keys.onPressed: event => { event.accepted = controller.paneKey(event.key, event.modifiers) }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.windowBackground
    }

    // The body is made once the conversation's chat exists.
    LazyPart {
        id: loader
        anchors.fill: parent
        active: pane.chat !== null
        file: Qt.resolvedUrl("DesktopChatPaneBody.qml")
        initialProperties: () => ({ chat: pane.chat, controller: controller, actions: messageActions })
        onLoaded: {
            pane.body.infoRequested.connect(pane.toggleInfo)
            // The composer takes the focus when the pane is first shown.
            pane.body.focusComposer()
        }
    }
}
