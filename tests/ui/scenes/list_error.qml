import QtQuick
import VeskChat

// The conversation list pane when loading failed: the error and "Thử lại".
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
}
