pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// Drop-down chooser. The owner passes `labels` and `selectedIndex` (-1: none)
// and gets `activated(index)` on a choice; the control never changes its own
// selection. No keyboard handling of its own.
Item {
    id: root
    property var labels: []
    property int selectedIndex: -1
    property string leadingIcon: "list"
    readonly property bool open: menu.visible
    signal activated(int index)

    function toggle() { open ? menu.close() : menu.open() }

    implicitWidth: 280
    implicitHeight: 48
    // A screen names the chooser; its value is the chosen label.
    Accessible.role: Accessible.ComboBox
    Accessible.description: root.selectedIndex >= 0 && root.selectedIndex < root.labels.length ? root.labels[root.selectedIndex] : ""
    Accessible.onPressAction: root.toggle()
    // Tab reaches it: Enter or Space opens the list, the arrows step the choice.
    activeFocusOnTab: true
    Keys.onReturnPressed: root.toggle()
    Keys.onEnterPressed: root.toggle()
    Keys.onSpacePressed: root.toggle()
    Keys.onUpPressed: if (root.selectedIndex > 0) root.activated(root.selectedIndex - 1)
    Keys.onDownPressed: if (root.selectedIndex < root.labels.length - 1) root.activated(root.selectedIndex + 1)
    FocusRing { radius: 14 }

    Rectangle {
        id: field
        anchors.fill: parent
        radius: 12
        color: !root.open && hover.hovered ? AppTheme.surfaceHighest : AppTheme.surface
        border.width: root.open ? 1.5 : 1
        border.color: root.open || hover.hovered ? AppTheme.brandBlue : AppTheme.outline
        Behavior on color { ColorAnimation { duration: 100 } }
        Behavior on border.color { ColorAnimation { duration: 100 } }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 12
            spacing: 12
            AppIcon { name: root.leadingIcon; size: 20; color: AppTheme.hint; anchors.verticalCenter: parent.verticalCenter }
            Text {
                width: parent.width - 20 - 20 - 24
                anchors.verticalCenter: parent.verticalCenter
                text: root.selectedIndex >= 0 && root.selectedIndex < root.labels.length ? root.labels[root.selectedIndex] : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14
                color: AppTheme.text
            }
            AppIcon {
                name: "keyboard_arrow_down"
                size: 20
                rotation: root.open ? 180 : 0
                color: root.open || hover.hovered ? AppTheme.brandBlue : AppTheme.hint
                anchors.verticalCenter: parent.verticalCenter
                Behavior on rotation { NumberAnimation { duration: 100 } }
            }
        }
        HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: root.toggle() }
    }

    Popup {
        id: menu
        objectName: "dropdownMenu"
        y: root.height + 4
        width: root.width
        padding: 6
        closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
        // The open list takes the keyboard; closed, it gives it back to the chooser.
        focus: true
        onOpened: { list.currentIndex = Math.max(0, root.selectedIndex); list.forceActiveFocus() }
        onClosed: if (KeyboardFocus.shown) root.forceActiveFocus()
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.color: AppTheme.outline
            layer.enabled: true
        }
        // qmllint disable deferred-property-id
        contentItem: ListView {
            id: list
            keyNavigationEnabled: true
            Keys.onReturnPressed: { root.activated(list.currentIndex); menu.close() }
            Keys.onEnterPressed: { root.activated(list.currentIndex); menu.close() }
            implicitHeight: Math.min(contentHeight, 320)
            clip: true
            model: root.labels
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string modelData
                readonly property bool selected: index === root.selectedIndex
                width: menu.availableWidth
                height: 40
                Accessible.name: row.modelData
                Accessible.selected: row.selected
                hoverEnabled: true
                onClicked: { root.activated(row.index); menu.close() }
                background: Rectangle {
                    radius: 8
                    color: row.selected ? AppTheme.lightBlue : row.hovered ? AppTheme.surfaceHighest : "transparent"
                }
                FocusRing { focused: row.ListView.isCurrentItem && list.activeFocus }
                contentItem: Row {
                    spacing: 8
                    Text {
                        width: row.width - 24 - 36
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 14
                        font.weight: row.selected ? Font.DemiBold : Font.Normal
                        color: row.selected ? AppTheme.brandBlue : AppTheme.text
                    }
                    AppIcon { visible: row.selected; name: "check"; size: 18; color: AppTheme.brandBlue; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }
}
