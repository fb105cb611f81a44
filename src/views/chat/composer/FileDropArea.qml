import QtQuick
import VeskChat

// The chat pane as a drop target for files: laid over the whole pane, it
// shows the drop overlay while files hover over it (over `overlayArea`, the
// message area, when the pane gives one) and sends them when dropped. A
// locked group takes no drops and shows no overlay.
DropArea {
    id: area

    property ChatVM chat
    // Where the overlay is drawn; the whole drop area when not given.
    property Item overlayArea: area
    readonly property bool dragging: controller.dragging

    enabled: controller.enabled
    keys: ["text/uri-list"]

    FileDropController {
        id: controller
        chat: area.chat
        toast: AppToast
    }

    onEntered: (drag) => controller.dragEntered(drag.hasUrls)
    onExited: controller.dragExited()
    onDropped: (drop) => {
        controller.dropped(drop.urls)
        drop.acceptProposedAction()
    }

    DropOverlay {
        objectName: "dropOverlay"
        parent: area.overlayArea
        anchors.fill: parent
        visible: controller.dragging
        z: 100
    }
}
