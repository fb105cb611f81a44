import QtQuick
import VeskChat

// One icon of the bundled icon font, by its ligature name.
Text {
    property string name
    property int size: 20

    text: name
    font.family: AppTheme.iconFontFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    color: AppTheme.secondaryText
}
