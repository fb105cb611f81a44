import QtQuick
import VeskChat

// The conversation list pane while the first load is on its way.
Rectangle {
    color: AppTheme.windowBackground
    ConversationListPage { width: 340; height: parent.height }
}
