import QtQuick
import VeskChat

// The directory failed to load: the error view with its retry button.
Rectangle {
    color: AppTheme.windowBackground
    ContactsPage {
        id: pane
        anchors.fill: parent
        Component.onCompleted: source = Preview.contactsDirectory([], "Lỗi tải danh bạ", ["u1", "u5"])
    }
}
