import QtQuick
import VeskChat

// The conversation list pane with no conversation at all.
Rectangle {
    color: AppTheme.windowBackground
    Component.onCompleted: { Preview.refuseConnections(); pane.active = true }
    Loader {
        id: pane
        active: false
        width: 340
        height: parent.height
        sourceComponent: ConversationListPage {}
    }
    Timer { running: true; interval: 300; onTriggered: Preview.emptyConversationList() }
}
