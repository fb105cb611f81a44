import QtQuick

// A part that is made only once it is needed: a Loader whose source is set,
// with the part's initial properties, the first time the Loader is active.
// Until then nothing of the part exists (most conversations never open the
// emoji picker; a screen waits for its conversation). When `active` turns
// false the Loader drops the item; when it turns true again the Loader makes
// it anew from the same source, with the initial properties it was given the
// first time. A part that must stay once made is made active and left so.
//
//     LazyPart {
//         active: pane.chat !== null
//         file: Qt.resolvedUrl("DesktopChatPaneBody.qml")
//         initialProperties: () => ({ chat: pane.chat })
//     }
Loader {
    id: part

    // The part's QML file, resolved where the part is declared
    // (Qt.resolvedUrl), since a relative one would be read against this file.
    property url file
    // A function that gives the part's initial properties (required ones
    // among them), called when the part is first made. A plain object would be read
    // too early: a binding that turns `active` true may run before the one
    // that would carry the new values.
    property var initialProperties: () => ({})

    onActiveChanged: part.load()
    Component.onCompleted: part.load()

    function load() {
        if (part.active && !part.item)
            part.setSource(part.file, part.initialProperties.call(null))
    }
}
