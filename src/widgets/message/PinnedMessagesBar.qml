pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import VeskChat

// The conversation's pinned messages under the chat header. Collapsed: the
// first message under its title; expanded (several messages only): every
// message in a scrolling list, with an unpin button on each when unpinning is
// allowed. A click on a message collapses the bar and asks for a jump to it.
// Texts come from PinnedBarPresenter and the model's "preview" role.
Rectangle {
    id: bar

    // The pinned messages: a list model with the roles "messageId" and "preview".
    property alias model: presenter.model
    // Set by the chat pane only while the conversation is not locked.
    property bool canUnpin: false
    // Whether every message is listed; starts collapsed and a jump collapses it.
    property alias expanded: presenter.expanded
    signal jump(string messageId)
    signal unpin(string messageId)

    implicitWidth: 480
    implicitHeight: lines.implicitHeight + 1
    // Grows and shrinks from the top: the strip below moves, the rows do not.
    Behavior on implicitHeight { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
    clip: true
    color: AppTheme.surface

    PinnedBarPresenter { id: presenter }

    function open(messageId: string) {
        presenter.expanded = false;
        bar.jump(messageId);
    }

    // One message: pin, optional title over the preview, optional unpin button.
    component PinnedRow: Rectangle {
        id: row
        required property string messageId
        required property string preview
        property string title
        property bool unpinnable: false

        implicitHeight: Math.max(40, texts.implicitHeight + 12)
        color: rowHover.hovered ? AppTheme.surfaceHighest : "transparent"

        HoverHandler { id: rowHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: bar.open(row.messageId) }
        activeFocusOnTab: true
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                bar.open(row.messageId)
                event.accepted = true
            }
        }
        FocusRing { anchors.margins: 0; radius: 4 }
        Accessible.role: Accessible.Button
        Accessible.name: row.preview
        Accessible.description: row.title
        Accessible.onPressAction: bar.open(row.messageId)

        AppIcon {
            id: pin
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "push_pin"
            size: 18
            color: AppTheme.brandBlue
        }
        Column {
            id: texts
            anchors.left: pin.right
            anchors.leftMargin: 10
            anchors.right: unpinButton.visible ? unpinButton.left : parent.right
            anchors.rightMargin: unpinButton.visible ? 4 : 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "pinnedTitle"
                visible: row.title !== ""
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                font.bold: true
                color: AppTheme.darkBlue
            }
            Text {
                objectName: "pinnedPreview"
                width: parent.width
                text: row.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppTheme.text
            }
        }
        AbstractButton {
            id: unpinButton
            objectName: "unpinButton"
            visible: row.unpinnable
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 32
            implicitHeight: 32
            contentItem: AppIcon { name: "close"; size: 18; color: unpinButton.hovered ? AppTheme.danger : AppTheme.hint }
            background: Rectangle { radius: 8; color: unpinButton.hovered ? AppTheme.surfaceHighest : "transparent" }
            hoverEnabled: true
            AppToolTip { visible: unpinButton.hovered; text: "Bỏ ghim" }
            Accessible.name: "Bỏ ghim"
            onClicked: bar.unpin(row.messageId)
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    Column {
        id: lines
        objectName: "pinnedLines"
        width: parent.width

        PinnedRow {
            objectName: "pinnedSummary"
            visible: !presenter.showsList
            width: parent.width
            messageId: presenter.firstMessageId
            title: presenter.title
            preview: presenter.firstPreview
        }

        ListView {
            id: list
            objectName: "pinnedList"
            Accessible.role: Accessible.List
            Accessible.name: presenter.title
            visible: presenter.showsList
            width: parent.width
            height: visible ? Math.min(240, contentHeight) : 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: bar.model
            ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: PinnedRow {
                objectName: "pinnedRow"
                width: ListView.view.width
                unpinnable: bar.canUnpin
            }
        }

        // The toggle line, with several messages only.
        Item {
            objectName: "pinnedToggle"
            visible: presenter.several
            width: parent.width
            height: 26
            Row {
                anchors.centerIn: parent
                spacing: 2
                Text {
                    objectName: "pinnedToggleText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: presenter.toggleText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: AppTheme.brandBlue
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: presenter.showsList ? "expand_less" : "expand_more"
                    size: 16
                    color: AppTheme.brandBlue
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            TapHandler { onTapped: presenter.toggle() }
            activeFocusOnTab: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    presenter.toggle()
                    event.accepted = true
                }
            }
            FocusRing { anchors.margins: 0; radius: 4 }
            Accessible.role: Accessible.Button
            Accessible.name: presenter.toggleText
            Accessible.onPressAction: presenter.toggle()
        }
    }

    // The hairline under the bar.
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: AppTheme.outline
    }
}
