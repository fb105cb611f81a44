import QtQuick
import VeskChat

// A locked group while the hub is away: the reconnecting banner under the
// header, the locked bar in place of the composer.
Rectangle {
    color: AppTheme.windowBackground

    ConnectionBanner {
        width: parent.width
        connected: false
    }
    LockedBar {
        width: parent.width
        anchors.bottom: parent.bottom
    }
}
