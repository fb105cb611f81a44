import QtQuick
import VeskChat

// Draws the dialog the DialogService has on screen: each request names the
// QML file that draws it, loaded here with `request` set. A new request
// always gets a fresh dialog, even when it is of the same kind as the last.
Item {
    id: host
    property DialogService dialogs: App.dialogs
    readonly property DialogRequest request: dialogs ? dialogs.current : null
    anchors.fill: parent

    onRequestChanged: host.load()
    Component.onCompleted: host.load()

    function load() {
        loader.source = ""
        if (request)
            loader.setSource(request.view, { request: request })
    }

    Loader { id: loader }
}
