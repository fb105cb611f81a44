import QtQuick
import VeskChat

// The error toast at the bottom of the window.
Rectangle {
    color: AppTheme.windowBackground
    AppToastView {}
    Component.onCompleted: AppToast.show("Không xoá được tin nhắn, vui lòng thử lại", true)
}
