pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VeskChat

// The home's left rail: the current user's avatar on top, then the three
// destinations with their labels always shown.
Rectangle {
    id: rail
    property string avatarUrl
    property string displayName
    property int currentIndex: 0
    // Shown on the conversations destination; empty hides it.
    property string unreadBadge
    signal avatarTapped()
    signal destinationSelected(int index)

    objectName: "navigationRail"
    implicitWidth: 84
    color: AppTheme.brandBlue

    Column {
        anchors.top: parent.top
        anchors.topMargin: 16
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12

        UserAvatar {
            id: avatar
            objectName: "railAvatar"
            anchors.horizontalCenter: parent.horizontalCenter
            imageUrl: rail.avatarUrl
            name: rail.displayName
            radius: 20
            online: false
            AppToolTip { objectName: "railAvatarTip"; visible: avatarHover.hovered; text: rail.displayName }
            Accessible.role: Accessible.Button
            Accessible.name: rail.displayName
            Accessible.onPressAction: rail.avatarTapped()
            HoverHandler { id: avatarHover; cursorShape: Qt.PointingHandCursor }
            activeFocusOnTab: true
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    rail.avatarTapped()
                    event.accepted = true
                }
            }
            FocusRing { radius: width / 2 + 2; border.color: "white" }
            // The initial's brand-blue circle would melt into the rail: a thin
            // white ring keeps the avatar's outline, as on the profile card (thinner
            // than the keyboard's focus ring around it).
            Rectangle {
                objectName: "railAvatarRing"
                anchors.fill: parent
                anchors.margins: -1
                radius: width / 2
                color: "transparent"
                border.width: 1.5
                border.color: AppTheme.railUnselected
            }
            MouseArea {
                anchors.fill: parent
                // Only presses inside the circle count.
                onPressed: mouse => mouse.accepted = Math.hypot(mouse.x - width / 2, mouse.y - height / 2) <= width / 2
                onClicked: rail.avatarTapped()
            }
        }

        Item { width: 1; height: 4 }

        Repeater {
            model: [
                { label: "Tin nhắn", icon: "chat_bubble_outline", selectedIcon: "chat_bubble", badge: true },
                { label: "Danh bạ", icon: "contacts", selectedIcon: "contacts", badge: false },
                { label: "Tài khoản", icon: "person_outline", selectedIcon: "person", badge: false }
            ]
            delegate: TabButton {
                id: destination
                // A tab for assistive tools, as it is to the eye; Qt 6.4 lets a control's own
                // role win over one set here, so the control is a TabButton, bare.
                checkable: false
                padding: 0
                background: null
                contentItem: null
                required property var modelData
                required property int index
                readonly property bool selected: rail.currentIndex === index
                objectName: "railDestination" + index
                width: 72
                height: 60
                onClicked: rail.destinationSelected(index)
                focusPolicy: Qt.TabFocus
                // The arrows go along the rail as Tab does.
                Keys.onDownPressed: if (index < 2) nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                // On the brand blue, the ring is white.
                FocusRing { radius: 12; border.color: "white" }
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: selected
                HoverHandler { cursorShape: Qt.PointingHandCursor }

                Item {
                    anchors.fill: parent
                    Rectangle {
                        id: pill
                        objectName: "railIndicator" + destination.index
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 2
                        width: 56
                        height: 32
                        radius: 16
                        color: destination.selected ? AppTheme.railIndicator
                             : destination.hovered ? AppTheme.railHover : "transparent"
                        AppIcon {
                            objectName: "railIcon" + destination.index
                            anchors.centerIn: parent
                            name: destination.selected ? destination.modelData.selectedIcon : destination.modelData.icon
                            size: 24
                            color: destination.selected ? AppTheme.railSelected : AppTheme.railUnselected
                        }
                        Rectangle {
                            objectName: destination.modelData.badge ? "unreadBadge" : ""
                            visible: destination.modelData.badge && rail.unreadBadge !== ""
                            x: parent.width / 2 + 4
                            y: -4
                            height: 18
                            width: Math.max(18, badgeText.implicitWidth + 8)
                            radius: 9
                            color: AppTheme.danger
                            Text {
                                id: badgeText
                                objectName: destination.modelData.badge ? "unreadBadgeText" : ""
                                anchors.centerIn: parent
                                text: destination.modelData.badge ? rail.unreadBadge : ""
                                color: "white"
                                font.pixelSize: 10
                                font.bold: true
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    Text {
                        objectName: "railLabel" + destination.index
                        anchors.top: pill.bottom
                        anchors.topMargin: 4
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.modelData.label
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: destination.selected ? AppTheme.railSelected : AppTheme.railUnselected
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}
