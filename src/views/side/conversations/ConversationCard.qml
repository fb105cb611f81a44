import QtQuick
import QtQuick.Layouts
import VeskChat

// One conversation of the list: avatar (with the presence dot), name (with a
// lock when the group is locked), the last message's preview, its time of
// day and the unread pill. Every text arrives ready-made.
AppCard {
    id: card
    property string name
    property string avatarUrl
    property bool isLocked: false
    property string preview
    property string timeText
    property string unreadText
    property bool online: false
    property bool selected: false

    fill: selected ? AppTheme.lightBlue : AppTheme.surface
    borderColor: selected ? AppTheme.brandBlue : AppTheme.outline

    content: RowLayout {
        spacing: 0
        UserAvatar {
            imageUrl: card.avatarUrl
            name: card.name
            radius: 22
            online: card.online
        }
        Item { implicitWidth: 12 }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                AppIcon {
                    visible: card.isLocked
                    name: "lock"
                    size: 14
                    color: AppTheme.secondaryText
                }
                Text {
                    objectName: "cardName"
                    Layout.fillWidth: true
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.text
                }
            }
            Text {
                objectName: "cardPreview"
                Layout.fillWidth: true
                text: card.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                font.pixelSize: 12
                color: AppTheme.secondaryText
            }
        }
        Item { implicitWidth: 8 }
        ColumnLayout {
            spacing: 4
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            Text {
                objectName: "cardTime"
                Layout.alignment: Qt.AlignRight
                visible: card.timeText !== ""
                text: card.timeText
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.secondaryText
            }
            Rectangle {
                objectName: "unreadPill"
                Layout.alignment: Qt.AlignRight
                visible: card.unreadText !== ""
                implicitHeight: 20
                implicitWidth: Math.max(20, pillText.implicitWidth + 12)
                radius: 10
                color: AppTheme.brandBlue
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: card.unreadText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.bold: true
                }
            }
        }
    }
}
