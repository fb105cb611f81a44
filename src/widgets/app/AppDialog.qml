import QtQuick
import QtQuick.Controls
import VeskChat

// The frame every dialog shares: modal, centred, dimmed background, opens as
// soon as the DialogHost loads it. Escape or a click on the background
// answers like "Hủy" (each dialog connects `rejected` to its request).
Dialog {
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    background: Rectangle { color: AppTheme.surface; radius: 16 }
    Overlay.modal: Rectangle { color: "#661E293B" }
    Component.onCompleted: open()
}
