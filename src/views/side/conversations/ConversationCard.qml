import QtQuick
import QtQuick.Layouts
import VeskChat

// One conversation of the list: avatar (with the presence dot), name (with a
// lock when the group is locked and a crossed bell when it is muted), the
// draft's line after a red "Bản nháp: " or else the last message's preview,
// its time of day and the unread pill (grey when muted). Every text arrives
// ready-made.
AppCard {
    id: card
    property string name
    property string avatarUrl
    property bool isLocked: false
    property string preview
    // The draft's line; empty when there is no draft.
    property string draftText
    property bool muted: false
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
                    // As wide as the name (rounded up, or it would be elided), so
                    // the muted bell sits right after it.
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: card.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 14
                    font.bold: true
                    color: AppTheme.text
                }
                AppIcon {
                    objectName: "cardMuted"
                    visible: card.muted
                    name: "notifications_off"
                    size: 14
                    color: AppTheme.hint
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    objectName: "cardDraftLabel"
                    visible: card.draftText !== ""
                    text: "Bản nháp: "
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: AppTheme.danger
                }
                Text {
                    objectName: "cardPreview"
                    Layout.fillWidth: true
                    text: card.draftText !== "" ? card.draftText : card.preview
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    wrapMode: Text.NoWrap
                    font.pixelSize: 12
                    color: AppTheme.secondaryText
                }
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
                // Grey, dark enough for the white count to stay readable.
                color: card.muted ? AppTheme.secondaryText : AppTheme.brandBlue
                Text {
                    id: pillText
                    objectName: "unreadPillText"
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
