import QtQuick
import VeskChat

// The success toast at the bottom of the window.
Rectangle {
    color: AppTheme.windowBackground
    AppToastView {}
    Component.onCompleted: AppToast.show("Đã chuyển tiếp tin nhắn tới 3 cuộc trò chuyện 👍", false, "check")
}
