pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskChat

// The side pane's conversation page: the live conversation list with unread
// counts and the connection state. The open conversation's row is
// highlighted; a click on a row asks for that conversation.
Page {
    id: page
    // The open conversation, for the highlight.
    property string selectedId
    signal conversationActivated(string conversationId)

    background: Rectangle { color: AppTheme.windowBackground }

    Component.onCompleted: App.conversations.reload()

    HomePresenter {
        id: texts
        conversations: App.conversations
        connection: App.connection
    }

    header: Rectangle {
        height: 56
        color: AppTheme.surface
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            objectName: "homeTitle"
            text: texts.title
            font.family: AppTheme.titleFontFamily
            font.pixelSize: 20
            font.bold: true
            font.letterSpacing: 0.3
            color: AppTheme.brandBlue
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Rectangle {
                width: 8; height: 8; radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: texts.connected ? AppTheme.success : AppTheme.danger
            }
            Text {
                text: texts.connectionText
                color: AppTheme.secondaryText
                font.pixelSize: 13
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.outline }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: App.conversations.isLoading && App.conversations.count === 0
        visible: running
    }

    AppErrorView {
        anchors.fill: parent
        visible: App.conversations.hasError && App.conversations.count === 0
        message: App.conversations.error
        onRetry: App.conversations.reload()
    }

    ListView {
        id: list
        objectName: "conversationList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        spacing: 2
        model: App.conversationModel
        delegate: Rectangle {
            id: row
            required property string conversationId
            required property string name
            required property string lastMessage
            required property int unreadCount
            required property bool isGroup
            required property bool isLocked
            objectName: "conversationRow_" + conversationId
            width: ListView.view.width
            height: 60
            radius: 8
            readonly property bool selected: row.conversationId === page.selectedId
            color: selected ? AppTheme.lightBlue : rowHover.hovered ? AppTheme.surfaceHighest : AppTheme.surface
            HoverHandler { id: rowHover; cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: page.conversationActivated(row.conversationId) }
            AppIcon {
                id: kind
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: row.isGroup ? "group" : "person"
                size: 26
                color: AppTheme.brandBlue
            }
            Column {
                anchors.left: kind.right
                anchors.leftMargin: 12
                anchors.right: badge.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    font.bold: row.unreadCount > 0
                    color: AppTheme.text
                }
                Text {
                    width: parent.width
                    text: row.lastMessage
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    color: AppTheme.secondaryText
                }
            }
            Rectangle {
                id: badge
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: count.text !== ""
                height: 20
                width: Math.max(20, count.implicitWidth + 10)
                radius: 10
                color: AppTheme.danger
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: texts.unreadBadge(row.unreadCount)
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }
}
