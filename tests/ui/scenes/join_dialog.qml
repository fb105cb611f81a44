import QtQuick
import VeskChat

// "Tham gia nhóm trao đổi" with the source types loaded.
Rectangle {
    color: AppTheme.windowBackground
    DialogHost {}
    Timer { running: true; interval: 50; onTriggered: Preview.joinSource() }
}
