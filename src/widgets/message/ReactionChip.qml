import QtQuick
import VeskChat

// One reaction under a message: the emoji and its count in a stadium-shaped
// button; the user's own reaction is filled light blue with a blue border.
Rectangle {
    id: chip
    property string text
    property bool hasReacted: false
    property bool interactive: false
    signal tapped()

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: hasReacted ? AppTheme.lightBlue : AppTheme.surface
    border.width: 1
    border.color: hasReacted ? AppTheme.brandBlue : AppTheme.outline
    // The software scene graph would draw the colour emoji from its font
    // (a PNG per glyph) on every frame: it keeps the chip as a picture
    // instead. A GPU keeps glyphs in a texture and needs no layer.
    layer.enabled: GraphicsInfo.api === GraphicsInfo.Software

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: AppTheme.text
    }
    HoverHandler {
        enabled: chip.interactive
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        enabled: chip.interactive
        onTapped: chip.tapped()
    }
}
