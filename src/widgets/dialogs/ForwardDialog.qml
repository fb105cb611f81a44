pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// "Chuyển tiếp tới": search box and the conversations to forward to; a click
// on one answers with it. Locked conversations are not offered.
AppDialog {
    id: dialog
    required property ForwardRequest request
    objectName: "forwardDialog"
    onRejected: request.reject()
    onOpened: { search.text = ""; search.forceActiveFocus() }

    // qmllint disable deferred-property-id
    contentItem: ColumnLayout {
        spacing: 12
        Text {
            text: "Chuyển tiếp tới"
            textFormat: Text.PlainText
            font.pixelSize: 16
            font.bold: true
            color: AppTheme.text
        }
        AppTextField {
            id: search
            objectName: "forwardSearch"
            Layout.preferredWidth: 420
            placeholderText: "Tìm kiếm..."
            leadingIcon: "search"
            onTextChanged: dialog.request.candidates.search = text
        }
        Item {
            Layout.preferredWidth: 420
            Layout.preferredHeight: 340
            ListView {
                id: candidates
                anchors.fill: parent
                clip: true
                model: dialog.request.candidates
                visible: count > 0
                delegate: ItemDelegate {
                    id: row
                    objectName: "forwardRow"
                    Accessible.name: name
                    required property int index
                    required property string name
                    required property string avatarUrl
                    width: candidates.width
                    height: 52
                    hoverEnabled: true
                    onClicked: dialog.request.chooseRow(row.index)
                    background: Rectangle { radius: 8; color: row.hovered ? AppTheme.surfaceHighest : "transparent" }
                    contentItem: Row {
                        spacing: 12
                        UserAvatar {
                            objectName: "forwardAvatar"
                            anchors.verticalCenter: parent.verticalCenter
                            imageUrl: row.avatarUrl
                            name: row.name
                        }
                        Text {
                            width: row.width - 60
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            color: AppTheme.text
                        }
                    }
                }
            }
            Text {
                anchors.centerIn: parent
                visible: candidates.count === 0
                text: "Không có cuộc trò chuyện nào"
                textFormat: Text.PlainText
                color: AppTheme.secondaryText
                font.pixelSize: 14
            }
        }
        OutlinedButton {
            Layout.alignment: Qt.AlignRight
            text: "Hủy"
            onClicked: dialog.request.reject()
        }
    }
}
