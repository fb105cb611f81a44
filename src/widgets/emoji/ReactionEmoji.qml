import QtQuick
import VeskChat

// One quick reaction: the emoji centred in a 42 by 52 cell, growing to 1.3
// times while the pointer is over it.
Item {
    id: cell
    property string emoji
    readonly property alias hovered: hover.hovered
    signal tapped()
    Accessible.role: Accessible.Button
    Accessible.name: emoji
    Accessible.onPressAction: cell.tapped()

    width: 42
    height: 52

    Text {
        anchors.centerIn: parent
        text: cell.emoji
        textFormat: Text.PlainText
        font.family: EmojiSet.fontFamily
        font.pixelSize: 24
        scale: hover.hovered ? 1.3 : 1.0
        Behavior on scale { NumberAnimation { duration: 100 } }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler { onTapped: cell.tapped() }
    activeFocusOnTab: true
    Keys.onReturnPressed: cell.tapped()
    Keys.onEnterPressed: cell.tapped()
    Keys.onSpacePressed: cell.tapped()
    Keys.onRightPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onLeftPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    FocusRing { radius: 12 }
}
