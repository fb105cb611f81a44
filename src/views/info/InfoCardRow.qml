import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// A card holding one clickable row: an icon, a text and, optionally, a
// chevron at the right end.
ItemDelegate {
    id: row
    property string iconName
    property string label
    property color tint: AppTheme.text
    property bool chevron: false

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    padding: 12
    leftPadding: 14
    rightPadding: 10
    contentItem: RowLayout {
        spacing: 12
        AppIcon {
            name: row.iconName
            size: 20
            color: row.tint
        }
        Text {
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            color: row.tint
            font.pixelSize: 14
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
        AppIcon {
            visible: row.chevron
            name: "chevron_right"
            size: 20
            color: AppTheme.hint
        }
    }
    background: Rectangle {
        radius: 12
        color: row.down ? AppTheme.surfaceHighest : row.hovered ? Qt.darker(AppTheme.surface, 1.02) : AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
    }
}
