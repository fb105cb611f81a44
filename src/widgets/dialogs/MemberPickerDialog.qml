pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// Finds people by name, user name or e-mail and ticks them; the chosen ones
// show as removable chips. When creating a group it also asks for the name.
AppDialog {
    id: dialog
    required property MemberPickerRequest request
    objectName: "memberPickerDialog"
    onRejected: request.reject()
    onOpened: request.askGroupName ? groupName.forceActiveFocus() : search.forceActiveFocus()

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 16
        Text {
            text: dialog.request.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        ColumnLayout {
            Layout.preferredWidth: 460
            Layout.preferredHeight: 480
            spacing: 0
            AppTextField {
                id: groupName
                objectName: "groupNameField"
                Layout.fillWidth: true
                visible: dialog.request.askGroupName
                placeholderText: "Tên nhóm"
                leadingIcon: "groups"
            }
            Item { implicitHeight: 10; visible: dialog.request.askGroupName }
            AppTextField {
                id: search
                objectName: "memberSearchField"
                Layout.fillWidth: true
                placeholderText: "Tìm theo tên, tên đăng nhập, email"
                leadingIcon: "search"
                onTextChanged: dialog.request.onQueryChanged(text)
            }
            Item { implicitHeight: 10; visible: dialog.request.hasChosen }
            Flow {
                objectName: "chosenChips"
                Layout.fillWidth: true
                visible: dialog.request.hasChosen
                spacing: 6
                Repeater {
                    model: dialog.request.chosen
                    delegate: Rectangle {
                        id: chip
                        required property int index
                        required property string displayName
                        required property string avatarUrl
                        objectName: "memberChip"
                        implicitHeight: 28
                        implicitWidth: chipRow.implicitWidth + 12
                        radius: 14
                        color: AppTheme.lightBlue
                        Row {
                            id: chipRow
                            anchors.verticalCenter: parent.verticalCenter
                            x: 4
                            spacing: 6
                            UserAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                imageUrl: chip.avatarUrl
                                name: chip.displayName
                                radius: 10
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.displayName
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: AppTheme.text
                            }
                            AppIcon {
                                objectName: "chipRemove"
                                Accessible.role: Accessible.Button
                                Accessible.name: "Bỏ chọn"
                                Accessible.description: chip.displayName
                                Accessible.onPressAction: dialog.request.removeChosen(chip.index)
                                anchors.verticalCenter: parent.verticalCenter
                                name: "close"
                                size: 16
                                TapHandler { onTapped: dialog.request.removeChosen(chip.index) }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                            }
                        }
                    }
                }
            }
            Item { implicitHeight: 8; visible: dialog.request.errorText !== "" }
            Text {
                objectName: "pickerError"
                Layout.fillWidth: true
                visible: dialog.request.errorText !== ""
                text: dialog.request.errorText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: AppTheme.danger
            }
            Item { implicitHeight: 8 }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                BusyIndicator {
                    objectName: "pickerSearching"
                    anchors.centerIn: parent
                    running: dialog.request.searching
                    visible: running
                }
                ListView {
                    id: results
                    objectName: "pickerResults"
                    anchors.fill: parent
                    clip: true
                    visible: !dialog.request.searching && count > 0
                    model: dialog.request.results
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        id: row
                        required property int index
                        required property string userId
                        required property string displayName
                        required property string avatarUrl
                        required property bool selected
                        objectName: "pickerRow_" + userId
                        Accessible.name: displayName
                        Accessible.checkable: true
                        Accessible.checked: selected
                        width: results.width
                        height: 52
                        hoverEnabled: true
                        onClicked: dialog.request.toggleResult(row.index)
                        background: Rectangle { radius: 8; color: row.hovered ? AppTheme.surfaceHighest : "transparent" }
                        contentItem: RowLayout {
                            spacing: 12
                            UserAvatar { imageUrl: row.avatarUrl; name: row.displayName; radius: 18 }
                            Text {
                                Layout.fillWidth: true
                                text: row.displayName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: 14
                                color: AppTheme.text
                            }
                            Rectangle {
                                objectName: "pickerCheck"
                                implicitWidth: 20
                                implicitHeight: 20
                                radius: 4
                                color: row.selected ? AppTheme.brandBlue : "transparent"
                                border.width: row.selected ? 0 : 2
                                border.color: AppTheme.hint
                                AppIcon {
                                    anchors.centerIn: parent
                                    visible: row.selected
                                    name: "check"
                                    size: 16
                                    color: "white"
                                }
                            }
                        }
                    }
                }
                Text {
                    objectName: "pickerEmpty"
                    anchors.centerIn: parent
                    visible: !dialog.request.searching && results.count === 0
                    text: dialog.request.emptyText
                    textFormat: Text.PlainText
                    color: AppTheme.secondaryText
                    font.pixelSize: 14
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            OutlinedButton { objectName: "pickerCancel"; text: "Hủy"; onClicked: dialog.request.reject() }
            FilledButton {
                objectName: "pickerConfirm"
                text: dialog.request.confirmLabel
                onClicked: dialog.request.submit(groupName.text)
            }
        }
    }
}
