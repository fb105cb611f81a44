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

    readonly property ChatVM chat: open.chat
    readonly property ChatPaneController controller: open.controller
    readonly property MessageActions messageActions: open.actions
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

    OpenChat {
        id: open
        conversationId: page.conversationId
        owner: page
    }
    Connections {
        target: open.controller
        function onFocusComposerRequested() { if (page.body) page.body.focusComposer() }
        function onClearSearchRequested() { if (page.body) page.body.clearSearch() }
    }

    // The body is made once the conversation's chat exists.
    LazyPart {
        id: loader
        anchors.fill: parent
        active: page.chat !== null
        file: Qt.resolvedUrl("ChatPageBody.qml")
        initialProperties: () => ({ chat: page.chat, controller: open.controller, actions: open.actions })
        onLoaded: {
            page.body.backRequested.connect(() => App.mainApp.pop())
            page.body.detailsRequested.connect(page.openDetails)
        }
    }
}
