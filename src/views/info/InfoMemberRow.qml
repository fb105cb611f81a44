import QtQuick
import QtQuick.Layouts
import VeskChat

// One member in a member section: avatar with the presence dot, the name,
// a shield for an administrator and, for an administrator looking at an
// ordinary member, the grant and remove buttons.
Rectangle {
    id: row
    required property string userId
    required property string displayName
    required property string avatarUrl
    required property bool isAdmin
    required property bool isSelf
    required property bool online
    required property bool showsActions
    Accessible.role: Accessible.ListItem
    Accessible.name: displayName

    signal grantRequested(string userId)
    signal removeRequested(string userId)

    objectName: "memberRow_" + userId
    implicitHeight: 52
    radius: 10
    color: isSelf ? AppTheme.lightBlue : "transparent"

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 6
        spacing: 0

        UserAvatar {
            imageUrl: row.avatarUrl
            name: row.displayName
            radius: 18
            online: row.online
        }
        Item { implicitWidth: 12 }
        Text {
            Layout.fillWidth: true
            text: row.displayName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: row.isSelf ? Font.Bold : row.isAdmin ? Font.DemiBold : Font.Normal
            color: row.isSelf ? AppTheme.darkBlue : AppTheme.text
        }
        AppIcon {
            id: shield
            visible: row.isAdmin
            name: "shield"
            size: 18
            color: AppTheme.brandBlue
            Layout.leftMargin: 6
            Layout.rightMargin: 4
            HoverHandler { id: shieldHover }
            AppToolTip { visible: shieldHover.hovered; text: "Quản trị viên" }
            Accessible.role: Accessible.Graphic
            Accessible.name: "Quản trị viên"
        }
        InfoIconButton {
            objectName: "grantButton_" + row.userId
            visible: row.showsActions
            iconName: "admin_panel_settings"
            tip: "Cấp quyền quản trị"
            onClicked: row.grantRequested(row.userId)
        }
        InfoIconButton {
            objectName: "removeButton_" + row.userId
            visible: row.showsActions
            iconName: "person_remove"
            tip: "Xoá khỏi nhóm"
            tint: AppTheme.danger
            onClicked: row.removeRequested(row.userId)
        }
    }
}
