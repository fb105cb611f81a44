import QtQuick
import QtQuick.Controls
import VeskChat

// A clickable card: fill, 1-wide border, radius 12, inner margin 12, gap 6 below.
ItemDelegate {
    id: card
    property color fill: AppTheme.surface
    property color borderColor: AppTheme.outline
    property Item content

    padding: 12
    bottomInset: 6
    bottomPadding: 18
    hoverEnabled: true
    contentItem: content
    background: Rectangle {
        radius: 12
        color: card.down ? Qt.darker(card.fill, 1.05) : card.hovered ? Qt.darker(card.fill, 1.02) : card.fill
        border.width: 1
        border.color: card.borderColor
    }
}
