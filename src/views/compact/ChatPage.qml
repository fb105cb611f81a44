pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// The compact layout's conversation screen (route "/chat"): one
// conversation full-screen, opened from the compact home. Scrolling, jumps,
// the search's following and older pages are the chat pane controller's,
// sending and files the composer's: the same decisions as the desktop pane.
Page {
    id: page
    objectName: "chatPage"

    // The route's arguments: {"conversation": the conversation's id}.
    property var routeArguments: ({})
    readonly property string conversationId: routeArguments && routeArguments.conversation
                                             ? routeArguments.conversation : ""

    readonly property ChatVM chat: handle.chat
    readonly property alias controller: controller
    readonly property alias messageActions: messageActions
    readonly property ChatPageBody body: loader.item as ChatPageBody

    // Pushes the details screen; its "search" result starts the search here.
    function openDetails() {
        const view = page.StackView.view
        if (!view || page.conversationId === "")
            return
        const details = view.push(detailComponent, { conversationId: page.conversationId }) as ChatDetailPage
        if (details)
            details.closedWith.connect(result => page.detailsClosed(result))
    }
    function detailsClosed(result: string) {
        if (result === "search" && page.chat)
            page.chat.search.startSearch()
    }

    Component {
        id: detailComponent
        ChatDetailPage {}
    }

    background: Rectangle { color: AppTheme.windowBackground }

    ChatHandle {
        id: handle
        registry: App.chats
        conversationId: page.conversationId
    }

    ChatPaneController {
        id: controller
        objectName: "chatController"
        chat: handle.chat
        onlineUsers: App.onlineUsers
        toast: AppToast
        onFocusComposerRequested: { if (page.body) page.body.focusComposer() }
        onClearSearchRequested: { if (page.body) page.body.clearSearch() }
    }

    MessageActions {
        id: messageActions
        owner: page
        chat: handle.chat
        conversations: App.conversations
        dialogs: App.dialogs
        toast: AppToast
        onReplyRequested: messageId => controller.reply(messageId)
    }

    // The body is made once the conversation's chat exists.
    LazyPart {
        id: loader
        anchors.fill: parent
        active: page.chat !== null
        file: Qt.resolvedUrl("ChatPageBody.qml")
        initialProperties: () => ({ chat: page.chat, controller: controller, actions: messageActions })
        onLoaded: {
            page.body.backRequested.connect(() => App.mainApp.pop())
            page.body.detailsRequested.connect(page.openDetails)
        }
    }
}
