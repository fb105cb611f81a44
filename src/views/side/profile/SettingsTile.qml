import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// One row of a settings group: the icon on a rounded square tinted with the
// tile's colour, then the title in that colour. The whole row is clickable.
ItemDelegate {
    id: tile
    property string iconName
    property color tint: AppTheme.text

    implicitHeight: 56
    leftPadding: 12
    rightPadding: 12
    hoverEnabled: true
    Accessible.role: Accessible.Button
    background: Rectangle {
        radius: 11
        color: tile.down ? AppTheme.outline : tile.hovered ? AppTheme.surfaceHighest : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            implicitWidth: 32
            implicitHeight: 32
            radius: 8
            color: Qt.rgba(tile.tint.r, tile.tint.g, tile.tint.b, 0.12)
            AppIcon { anchors.centerIn: parent; name: tile.iconName; size: 18; color: tile.tint }
        }
        Text {
            Layout.fillWidth: true
            text: tile.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: tile.tint
        }
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    // Tab reaches it; a click leaves the focus where it was.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: tile.clicked()
    Keys.onEnterPressed: tile.clicked()
    FocusRing {}
}
