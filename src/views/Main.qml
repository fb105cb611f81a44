import QtQuick.Controls
import VeskChat

ApplicationWindow {
    id: window
    // Size, position, title and visibility are set by the desktop window
    // integration once the saved bounds are known.
    visible: false
    color: AppTheme.windowBackground

    Label {
        anchors.centerIn: parent
        text: "VESK Chat"
        font.family: AppTheme.titleFontFamily
        font.pixelSize: 20
        font.bold: true
        color: AppTheme.brandBlue
    }

    DialogHost {}
    AppToastView {}
}
