pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// Wraps a scrolling area (the message list, the conversation list) and owns
// the right-click menu of the ContextMenuTargets inside it. openAt() shows
// the menu with its top-left corner at a pointer position; the menu stays
// open until an entry is chosen, a press other than a lone right button lands
// in the region, a press lands outside it, or the application dismisses every
// dialog and menu. Entries are contextMenuItem maps: "icon", "text", an
// optional "color", and an "id" reported through triggered() or an "action"
// run.
//
// The choice is reported by the region, with the key of what the menu was
// opened for (a message's or a conversation's id), and not by the row that
// opened it: the area scrolls under an open menu, and a list then hands that
// row to another item or drops it.
Item {
    id: region

    // How ContextMenuTarget finds its region among its ancestors.
    readonly property bool isContextMenuRegion: true
    property DialogService dialogs: App.dialogs
    // The entries the menu shows (the last openAt's).
    property var items: []
    readonly property bool menuOpen: menuPopup.visible
    readonly property alias menu: menuPopup
    default property alias content: holder.data

    // The key the open menu was opened for.
    property string openedFor

    // An entry with an id was chosen from the menu opened for `key`.
    signal triggered(string itemId, string key)

    // Opens the menu at `globalPos` (a point in global coordinates) with
    // `entries`, for `key`. Nothing opens while the region has no size or
    // when there are no entries.
    function openAt(globalPos, entries, key) {
        if (width <= 0 || height <= 0 || !entries || entries.length === 0)
            return
        items = entries
        openedFor = key ?? ""
        const local = region.mapFromGlobal(globalPos.x, globalPos.y)
        menuPopup.x = local.x
        menuPopup.y = local.y
        menuPopup.open()
    }
    function close() { menuPopup.close() }
    function choose(index) {
        const entry = items[index]
        const key = openedFor
        menuPopup.close()
        if (!entry)
            return
        if (typeof entry.action === "function")
            entry.action()
        else
            region.triggered(entry.id, key)
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Popup {
        id: menuPopup
        objectName: "contextMenu"
        width: 220
        // Sized from its entries, not from the column's own layout: the
        // column is laid out when it is polished, which may come after the
        // menu shows, and until then the menu's frame (and the area that
        // takes its clicks) would be a sliver above its entries.
        readonly property int entryHeight: 38
        contentHeight: region.items.length * entryHeight
        padding: 6
        margins: 4
        closePolicy: Popup.CloseOnEscape
        // The keys go to the menu while it is open: the first entry has the
        // focus, the arrows (and Tab) go from entry to entry, Enter chooses.
        focus: true
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.color: AppTheme.outline
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 2
                anchors.bottomMargin: -3
                radius: parent.radius + 1
                color: AppTheme.menuShadow
                opacity: 0.35
            }
        }
        // qmllint disable deferred-property-id
        contentItem: Column {
            // A popup is no item of its own to assistive tools: its entries' column is the menu.
            Accessible.role: Accessible.PopupMenu
            Repeater {
                id: entries
                model: region.items
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property var modelData
                    readonly property color tint: row.modelData.color ?? AppTheme.text
                    objectName: "contextMenuItem"
                    Accessible.role: Accessible.MenuItem
                    width: menuPopup.availableWidth
                    height: menuPopup.entryHeight
                    hoverEnabled: true
                    text: row.modelData.text
                    onClicked: region.choose(row.index)
                    focus: row.index === 0
                    function step(by: int) {
                        const next = entries.itemAt((row.index + by + entries.count) % entries.count)
                        if (next)
                            next.forceActiveFocus(by > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                    }
                    Keys.onDownPressed: row.step(1)
                    Keys.onUpPressed: row.step(-1)
                    Keys.onTabPressed: row.step(1)
                    Keys.onBacktabPressed: row.step(-1)
                    Keys.onReturnPressed: region.choose(row.index)
                    Keys.onEnterPressed: region.choose(row.index)
                    background: Rectangle {
                        radius: 8
                        color: row.pressed ? AppTheme.lightBlue : row.hovered ? AppTheme.surfaceHighest : "transparent"
                        FocusRing { focused: row.activeFocus; anchors.margins: 0 }
                    }
                    contentItem: Row {
                        spacing: 10
                        AppIcon {
                            objectName: "contextMenuIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            name: row.modelData.icon ?? ""
                            size: 18
                            color: row.modelData.color ?? AppTheme.secondaryText
                        }
                        Text {
                            objectName: "contextMenuLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.availableWidth - 28
                            text: row.text
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            color: row.tint
                        }
                    }
                }
            }
        }
        // qmllint enable deferred-property-id
    }

    OutsidePressWatcher {
        active: menuPopup.visible
        popup: menuPopup
        anchor: region
        anchorPress: OutsidePressWatcher.MovesMenu
        onOutsidePressed: menuPopup.close()
    }
    Connections {
        target: region.dialogs
        function onDismissed() { menuPopup.close() }
    }
}
