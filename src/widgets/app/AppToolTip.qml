import QtQuick
import QtQuick.Controls
import VeskChat

// The application's tooltip, shown once the pointer has rested. The style's
// own tooltip (and the attached ToolTip.text) guesses the text's format, and
// a tooltip can show a person's name: this one always draws plain text.
ToolTip {
    id: tip
    delay: AppTheme.tooltipDelayMs

    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: tip.palette.toolTipText
        textFormat: Text.PlainText
    }
}
