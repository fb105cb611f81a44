import QtQuick
import VeskChat

// A person in a division's card: a divider above (unless first), the avatar
// with the online marker, the name and, when there is one, the e-mail
// address. The whole row is clickable.
Item {
    id: row
    property string userId
    property string displayName
    property string email
    property string avatarUrl
    property bool online: false
    property bool isFirst: false
    property bool isLast: false
    signal activated()
    Accessible.role: Accessible.ListItem
    Accessible.name: displayName
    Accessible.description: email
    Accessible.onPressAction: row.activated()

    ContactCardSlice {
        id: card
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.bottomMargin: row.isLast ? 6 : 0
        roundBottom: row.isLast
        color: hover.hovered ? AppTheme.surfaceHighest : AppTheme.surface

        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: row.activated() }
        // The list gives its current row the focus (Enter opens the chat).
        FocusRing {
            focused: row.activeFocus
            // Inside the card: the next row would cover a ring drawn outside.
            anchors.margins: 1
            radius: card.roundBottom ? card.cardRadius : 4
        }

        Rectangle {
            visible: !row.isFirst
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.leftMargin: 60
            anchors.right: parent.right
            height: 1
            color: AppTheme.outline
        }
        UserAvatar {
            id: avatar
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            radius: 18
            imageUrl: row.avatarUrl
            name: row.displayName
            online: row.online
        }
        Column {
            anchors.left: avatar.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                text: row.displayName
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "contactEmail"
                visible: row.email !== ""
                width: parent.width
                text: row.email
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.secondaryText
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
