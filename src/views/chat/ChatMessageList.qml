pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// The message history of the chat pane, newest at the bottom (row 0 is the
// newest message), with date separators, hover actions and right-click menus.
// Scrolling is decided by the pane's controller; this list performs it.
ContextMenuRegion {
    id: region

    required property ChatVM chat
    required property ChatPaneController controller
    required property MessageActions actions
    // The compact chat: narrower bubbles, a swipe to reply and a long press
    // for the menu instead of the hover strip.
    property bool compact: false
    property int bubbleMaxWidth: compact ? 280 : 520

    readonly property alias list: list

    // Places `row` so that its lower edge sits `alignment` of the height
    // above the bottom of the viewport, animated over `durationMs` when the
    // row is near. A row far away is placed at once: the rows between have
    // not been measured, and an animation through them would miss.
    function scrollToRow(row: int, alignment: real, durationMs: int) {
        if (!list.visible || row < 0 || row >= list.count)
            return
        scroll.stop()
        const from = list.contentY
        const near = list.itemAtIndex(row) !== null
        // The resting place with the newest message at the bottom; a list
        // shorter than the view rests there too.
        list.positionViewAtBeginning()
        const bottom = list.contentY
        // Lays the row out where it belongs, then measures it.
        list.positionViewAtIndex(row, ListView.Center)
        const item = list.itemAtIndex(row)
        if (item === null) {
            list.contentY = from
            return
        }
        const wanted = item.y + item.height - list.height * (1 - alignment)
        const top = list.originY - list.topMargin
        const to = Math.min(bottom, Math.max(top, wanted))
        if (!near) {
            list.contentY = to
            return
        }
        list.contentY = from
        scroll.toNewest = to === bottom
        scroll.to = to
        scroll.duration = durationMs
        scroll.start()
    }
    function oldestVisibleRow(): int {
        for (let dy = 1; dy < 40; dy += 8) {
            const row = list.indexAt(list.width / 2, list.contentY + dy)
            if (row >= 0)
                return row
        }
        return -1
    }
    // All the way down, to the newest message (the jump button, End).
    function scrollToNewest() { region.scrollToRow(0, 0, 120) }
    function reportShown() { region.controller.rowsShown(region.oldestVisibleRow()) }

    // A message's menu: for the message it was opened on, wherever the list
    // has scrolled since.
    onTriggered: (itemId, key) => region.actions.trigger(itemId, key)

    // A row out of view changed its height (a picture finished loading). The
    // list lays the rows out again from its lowest row, which moves what is
    // in view whenever the row lies below it; the row in the middle of the
    // view is held where it was instead, so nothing the user reads moves.
    function rowResized(row: Item) {
        const inView = row.y + row.height > list.contentY && row.y < list.contentY + list.height
        const anchor = list.itemAt(list.width / 2, list.contentY + list.height / 2)
        if (inView || anchor === null || anchor === row)
            return
        const before = anchor.y
        list.forceLayout()
        list.contentY += anchor.y - before
    }

    Connections {
        target: region.controller
        function onScrollToRowRequested(row: int, alignment: real, durationMs: int) {
            region.scrollToRow(row, alignment, durationMs)
        }
        function onScrollToLatestRequested(durationMs: int) {
            region.scrollToRow(0, 0, durationMs)
        }
    }

    // Which message is current for the keyboard, by id.
    MessageListKeys {
        id: keys
        objectName: "messageListKeys"
        model: region.chat.timeline.messageModel
        holding: list.activeFocus
        // At the message, where a right click on it would open it.
        onMenuRequested: messageId => {
            const row = list.currentItem as ChatMessageRow
            if (row && row.messageId === messageId)
                row.openMenuAt(row, row.isMine ? row.width - 240 : 64, Math.min(row.height / 2, 40))
        }
    }

    BusyIndicator {
        objectName: "chatLoading"
        anchors.centerIn: parent
        running: region.chat.timeline.isLoading
        visible: running
    }

    Text {
        objectName: "chatError"
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        // The compact chat screen shows no load error.
        visible: !region.compact && !region.chat.timeline.isLoading && !region.controller.isLoaded
        text: region.chat.timeline.error
        textFormat: Text.PlainText
        color: AppTheme.secondaryText
    }

    ListView {
        id: list
        objectName: "messageList"
        Accessible.role: Accessible.List
        Accessible.name: "Danh sách tin nhắn"
        anchors.fill: parent
        visible: !region.chat.timeline.isLoading
                 && (region.compact ? region.chat.hasConversation : region.controller.isLoaded)
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        topMargin: 8
        bottomMargin: 8
        // One stop of the Tab order; MessageListKeys decides what the keys
        // make current, the list shows that row and gives it the focus.
        keyNavigationEnabled: false
        activeFocusOnTab: true
        // Only while the list has the keyboard: a current item is kept in
        // view by the list, which would fight the scroll rules above (the
        // row read holds its place as messages come).
        currentIndex: list.activeFocus ? keys.currentRow : -1
        Keys.onPressed: event => {
            event.accepted = keys.key(event.key, event.modifiers)
            if (event.accepted && keys.currentRow === 0 && event.key === Qt.Key_End)
                region.scrollToNewest()
            else if (event.accepted && keys.currentRow >= 0)
                list.positionViewAtIndex(keys.currentRow, ListView.Contain)
        }
        reuseItems: true
        // Rows this far beyond the view are kept ready. Measured with the
        // message list bench: 0, 320 and 900 px scroll alike at the 95th
        // percentile, and the longest frame was shorter with 320 than with 0.
        cacheBuffer: 320
        model: region.chat.timeline.messageModel
        // The bottom of the newest message is in view (the list's own
        // atYEnd also asks for the bottom margin below it, where the list
        // does not rest).
        readonly property bool showsNewest: contentY + height >= originY + contentHeight - 1
        // Whether the newest message was in view at the last scroll: a
        // list made shorter (a reply panel opening under it) keeps it there.
        property bool atNewest: true
        onContentYChanged: {
            atNewest = atYEnd
            region.reportShown()
        }
        onContentHeightChanged: region.reportShown()
        onHeightChanged: {
            if (scroll.running) {
                // Heading for the newest message while the list changes
                // height (the reply panel closing as the reply is sent):
                // the bottom it heads for has moved with the list's.
                if (scroll.toNewest)
                    region.scrollToRow(0, 0, scroll.duration)
            } else if (atNewest) {
                positionViewAtBeginning()
            }
            region.reportShown()
        }

        NumberAnimation {
            id: scroll
            // Whether it ends with the newest message at the bottom.
            property bool toNewest: false
            target: list
            property: "contentY"
            easing.type: Easing.OutCubic
        }

        ScrollBar.vertical: ScrollBar { }

        delegate: ChatMessageRow {
            id: row
            width: ListView.view.width
            compact: region.compact
            canReply: !region.chat.isLocked
            bubbleMaxWidth: region.bubbleMaxWidth
            menuItems: () => region.actions.menu(row.messageId)
            onReplyRequested: region.controller.reply(row.messageId)
            onReactionToggled: (messageId, emoji) => region.chat.actions.toggleReaction(messageId, emoji)
            onAttachmentOpened: url => region.controller.openAttachment(url)
            onLinkOpened: url => region.actions.openLink(url)
            onResized: region.rowResized(row)
            onHoveredChanged: strip.follow(row)
            onActionsHeldChanged: strip.follow(row)
            onPooledChanged: strip.follow(row)
            // Drawn for the message that is current, whichever delegate
            // shows it now.
            keyboardCurrent: list.activeFocus && row.messageId === keys.currentMessageId
        }
    }

    // The hover strip: one for the list, moved into the row the pointer is
    // over (and kept there while its reaction pop-over is open). The Loader's
    // source is set the first time the pointer is over a message: a list the
    // pointer never visits (the compact chat, a chat opened from the
    // keyboard) makes none.
    Loader {
        id: strip
        // The row it is in, or null.
        property ChatMessageRow row: null
        parent: row ? row.bubble.stripSlot : region
        visible: row !== null
        Binding {
            when: strip.item !== null
            target: strip.item
            property: "row"
            value: strip.row
        }
        // The row `over` was entered or left, or went to the pool.
        function follow(over: ChatMessageRow) {
            // Held by its open pop-over, the strip stays where it is.
            if (strip.row !== null && strip.row !== over && strip.row.actionsHeld)
                return
            if (!over.pooled && (over.hovered || over.actionsHeld)) {
                if (strip.status === Loader.Null)
                    strip.setSource("MessageHoverActions.qml", { row: over })
                strip.row = over
            } else if (strip.row === over) {
                strip.row = null
            }
            // Its buttons depend on the row (no reply in a locked
            // conversation): placed now, not in the next polish, so that
            // they are where they show.
            if (strip.item)
                (strip.item as MessageHoverActions).forceLayout()
        }
    }

    // How many messages came while the user was scrolled up.
    NewMessagesCounter {
        id: arrivals
        model: region.chat.timeline.messageModel
        atNewest: list.showsNewest
    }

    // Back to the newest message, while the list is scrolled up: a round
    // button at the lower right with the count of what came meanwhile.
    RoundButton {
        id: jumpButton
        objectName: "jumpToNewest"
        visible: list.visible && !list.showsNewest && list.count > 0
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 20
        anchors.bottomMargin: 16
        width: 40
        height: 40
        padding: 0
        hoverEnabled: true
        // End in the list does the same from the keyboard: no Tab stop of
        // its own (assistive tools press it through its node).
        focusPolicy: Qt.NoFocus
        Accessible.focusable: false
        Accessible.name: "Xem tin nhắn mới nhất"
        Accessible.description: arrivals.countText
        AppToolTip { visible: jumpButton.hovered; text: "Xem tin nhắn mới nhất" }
        onClicked: region.scrollToNewest()
        contentItem: AppIcon {
            name: "arrow_downward"
            size: 20
            color: AppTheme.brandBlue
        }
        background: Rectangle {
            radius: width / 2
            color: jumpButton.hovered ? AppTheme.surfaceHighest : "white"
            border.color: AppTheme.outline
            border.width: 1
        }
        Rectangle {
            objectName: "jumpToNewestCount"
            visible: arrivals.count > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.top
            width: Math.max(height, countLabel.implicitWidth + 10)
            height: countLabel.implicitHeight + 4
            radius: height / 2
            color: AppTheme.brandBlue
            Text {
                id: countLabel
                objectName: "jumpToNewestCountText"
                anchors.centerIn: parent
                text: arrivals.countText
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }

    BusyIndicator {
        objectName: "olderLoading"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: 20
        height: 20
        padding: 0
        running: region.chat.timeline.isLoadingOlder
        visible: running
    }
}
