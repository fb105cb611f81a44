pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// The emoji picker, top to bottom: the category tabs (recent first), the
// grid of 8 emoji a row, and the bottom bar with the search and the skin tone
// that applies to every emoji that has tones. It reports the row chosen.
FocusScope {
    id: picker
    required property EmojiPickerModel model
    signal chosen(int row)

    implicitWidth: 360
    implicitHeight: 360

    // Category tabs; the selected one is brand blue, with its indicator.
    Row {
        id: tabs
        width: parent.width
        height: 40
        Repeater {
            model: picker.model.categoryIcons
            Item {
                id: tab
                required property string modelData
                required property int index
                readonly property bool selected: !picker.model.searching && picker.model.category === index
                objectName: "emojiCategoryTab"
                Accessible.role: Accessible.PageTab
                Accessible.name: picker.model.categoryNames[index] ?? ""
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: {
                    picker.model.category = tab.index
                    grid.positionViewAtBeginning()
                }
                width: tabs.width / picker.model.categoryIcons.length
                height: tabs.height
                AppIcon {
                    anchors.centerIn: parent
                    name: tab.modelData
                    size: 20
                    color: tab.selected ? AppTheme.brandBlue : (tabHover.hovered ? AppTheme.secondaryText : AppTheme.hint)
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 8
                    height: 2
                    radius: 1
                    color: AppTheme.brandBlue
                    visible: tab.selected
                }
                HoverHandler {
                    id: tabHover
                    cursorShape: Qt.PointingHandCursor
                }
                TapHandler {
                    onTapped: {
                        picker.model.category = tab.index
                        grid.positionViewAtBeginning()
                    }
                }
                activeFocusOnTab: true
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                        picker.model.category = tab.index
                        grid.positionViewAtBeginning()
                        event.accepted = true
                    }
                }
                Keys.onRightPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onLeftPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                FocusRing { radius: 6; anchors.margins: 2 }
            }
        }
    }
    Rectangle {
        id: tabsDivider
        anchors.top: tabs.bottom
        width: parent.width
        height: 1
        color: AppTheme.outline
    }

    GridView {
        id: grid
        objectName: "emojiGrid"
        Accessible.role: Accessible.List
        Accessible.name: "Biểu tượng cảm xúc"
        anchors.top: tabsDivider.bottom
        anchors.bottom: bottomDivider.top
        anchors.topMargin: 4
        width: parent.width
        leftMargin: 4
        rightMargin: 4
        cellWidth: (width - leftMargin - rightMargin) / 8
        cellHeight: 44
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: picker.model
        currentIndex: -1
        // The keys start here when the picker opens; the arrows move the
        // mark, Enter inserts the marked emoji.
        focus: true
        activeFocusOnTab: true
        keyNavigationEnabled: true
        onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
        Keys.onReturnPressed: { if (grid.currentIndex >= 0) picker.chosen(grid.currentIndex) }
        Keys.onEnterPressed: { if (grid.currentIndex >= 0) picker.chosen(grid.currentIndex) }
        ScrollBar.vertical: ScrollBar {}
        HoverHandler { onHoveredChanged: if (!hovered) grid.currentIndex = -1 }
        // The cell under the pointer: one mark that moves, not one per cell.
        Rectangle {
            parent: grid.contentItem
            z: -1
            visible: grid.currentItem !== null
            x: grid.currentItem ? grid.currentItem.x : 0
            y: grid.currentItem ? grid.currentItem.y : 0
            width: grid.cellWidth
            height: grid.cellHeight
            radius: 8
            color: AppTheme.surfaceHighest
            FocusRing { focused: grid.activeFocus; radius: 8; anchors.margins: 0 }
        }
        delegate: Text {
            id: cell
            required property string emoji
            required property int index
            objectName: "emojiCell"
            // A cell of the grid's list: reached with the arrows, not Tab.
            Accessible.role: Accessible.ListItem
            Accessible.selectable: true
            Accessible.selected: GridView.isCurrentItem
            Accessible.name: emoji
            Accessible.onPressAction: picker.chosen(cell.index)
            width: grid.cellWidth
            height: grid.cellHeight
            text: emoji
            textFormat: Text.PlainText
            font.family: EmojiSet.fontFamily
            font.pixelSize: 26
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
                onHoveredChanged: if (hovered) grid.currentIndex = cell.index
            }
            TapHandler { onTapped: picker.chosen(cell.index) }
        }
        Text {
            objectName: "emojiEmptyText"
            anchors.centerIn: parent
            visible: text !== ""
            text: picker.model.emptyText
            textFormat: Text.PlainText
            font.pointSize: 10.125 // 13.5 px
            color: AppTheme.secondaryText
        }
    }

    Rectangle {
        id: bottomDivider
        anchors.bottom: bottomBar.top
        width: parent.width
        height: 1
        color: AppTheme.outline
    }
    // The bottom bar: the search button and the tone button; the search
    // view or the tone choice take its place while they are open.
    Item {
        id: bottomBar
        property bool choosingTone: false
        anchors.bottom: parent.bottom
        width: parent.width
        height: 44

        Row {
            visible: !picker.model.searching && !bottomBar.choosingTone
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            IconCell {
                objectName: "emojiSearchButton"
                Accessible.name: "Tìm emoji"
                AppIcon { anchors.centerIn: parent; name: "search"; size: 22; color: AppTheme.secondaryText }
                onTapped: {
                    picker.model.searching = true
                    searchField.forceActiveFocus()
                }
            }
        }
        IconCell {
            objectName: "emojiToneButton"
            Accessible.name: "Màu da"
            visible: !picker.model.searching && !bottomBar.choosingTone
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                anchors.centerIn: parent
                text: picker.model.toneSamples[picker.model.skinTone]
                textFormat: Text.PlainText
                font.family: EmojiSet.fontFamily
                font.pixelSize: 20
            }
            onTapped: bottomBar.choosingTone = true
        }
        Row {
            objectName: "emojiToneChoice"
            visible: bottomBar.choosingTone
            anchors.centerIn: parent
            spacing: 6
            Repeater {
                model: picker.model.toneSamples
                IconCell {
                    id: toneCell
                    required property string modelData
                    required property int index
                    objectName: "emojiTone"
                    Accessible.name: modelData
                    border.width: picker.model.skinTone === index ? 1.5 : 0
                    border.color: AppTheme.brandBlue
                    Text {
                        anchors.centerIn: parent
                        text: toneCell.modelData
                        textFormat: Text.PlainText
                        font.family: EmojiSet.fontFamily
                        font.pixelSize: 20
                    }
                    onTapped: {
                        picker.model.skinTone = index
                        bottomBar.choosingTone = false
                    }
                }
            }
        }
        AppTextField {
            id: searchField
            objectName: "emojiSearchField"
            visible: picker.model.searching
            anchors.fill: parent
            anchors.margins: 5
            implicitHeight: 34
            placeholderText: "Tìm emoji"
            leadingIcon: "search"
            trailingIcon: "close"
            trailingTip: "Đóng tìm kiếm"
            text: picker.model.searchText
            onTextEdited: {
                picker.model.searchText = text
                grid.positionViewAtBeginning()
            }
            onTrailingClicked: picker.model.searching = false
        }
    }

    component IconCell: Rectangle {
        Accessible.role: Accessible.Button
        Accessible.onPressAction: tapped()
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                tapped()
                event.accepted = true
            }
        }
        FocusRing { radius: 19 }
        signal tapped()
        width: 34
        height: 34
        radius: 17
        color: cellHover.hovered ? AppTheme.surfaceHighest : "transparent"
        HoverHandler {
            id: cellHover
            cursorShape: Qt.PointingHandCursor
        }
        TapHandler { onTapped: parent.tapped() }
    }
}
