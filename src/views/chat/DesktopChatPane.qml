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

    readonly property ChatVM chat: open.chat
    readonly property ChatPaneController controller: open.controller
    readonly property MessageActions messageActions: open.actions

    OpenChat {
        id: open
        conversationId: pane.conversationId
        owner: pane
    }
    Connections {
        target: open.controller
        function onFocusSearchRequested() { if (pane.body) pane.body.focusSearch() }
        function onFocusComposerRequested() { if (pane.body) pane.body.focusComposer() }
        function onClearSearchRequested() { if (pane.body) pane.body.clearSearch() }
    }

    readonly property DesktopChatPaneBody body: loader.item as DesktopChatPaneBody

    // Ctrl+F / Meta+F wherever the focus is inside the pane.
    Keys.onPressed: event => { event.accepted = open.controller.paneKey(event.key, event.modifiers) }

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
        initialProperties: () => ({ chat: pane.chat, controller: open.controller, actions: open.actions })
        onLoaded: {
            pane.body.infoRequested.connect(pane.toggleInfo)
            // The composer takes the focus when the pane is first shown.
            pane.body.focusComposer()
        }
    }
}
