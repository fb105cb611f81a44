import QtQuick
import VeskChat

// A locked group: the locked bar in place of the composer.
Rectangle {
    color: AppTheme.windowBackground

    LockedBar {
        width: parent.width
        anchors.bottom: parent.bottom
    }
}
