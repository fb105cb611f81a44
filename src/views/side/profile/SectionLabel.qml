import QtQuick
import VeskChat

// A caption above a settings group: small, bold, grey, with spaced letters.
Text {
    textFormat: Text.PlainText
    font.pixelSize: 12
    font.bold: true
    font.letterSpacing: 1.2
    color: AppTheme.secondaryText
}
