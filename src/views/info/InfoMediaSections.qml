pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import VeskChat

// The pictures, files and links of the loaded messages: each section only
// when it has something, with its full count in the title.
Column {
    id: media
    required property ConversationInfoController controller

    spacing: 8

    component ListBox: Rectangle {
        default property alias rows: rowsColumn.data
        width: media.width
        implicitHeight: rowsColumn.implicitHeight + 8
        radius: 12
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.outline
        Column {
            id: rowsColumn
            x: 4
            y: 4
            width: parent.width - 8
        }
    }

    // A file row (its kind's icon) or a link row (a link icon).
    component CompactRow: ItemDelegate {
        Accessible.name: label
        id: compact
        property string label
        property bool isFile: false
        property string fileName
        property string contentType
        width: parent ? parent.width : 0
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        leftPadding: 8
        rightPadding: 8
        contentItem: RowLayout {
            spacing: 10
            FileTypeIcon {
                visible: compact.isFile
                size: 28
                fileName: compact.fileName
                contentType: compact.contentType
            }
            AppIcon {
                visible: !compact.isFile
                name: "link"
                size: 20
                color: AppTheme.brandBlue
            }
            Text {
                Layout.fillWidth: true
                text: compact.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: AppTheme.text
            }
        }
        background: Rectangle {
            radius: 8
            color: compact.hovered ? AppTheme.surfaceHighest : "transparent"
        }
    }

    InfoSectionLabel {
        visible: media.controller.photos.length > 0
        width: media.width
        text: media.controller.photosLabel
    }
    Grid {
        id: photoGrid
        objectName: "photoGrid"
        visible: media.controller.photos.length > 0
        columns: 4
        spacing: 6
        readonly property real side: Math.floor((media.width - 3 * spacing) / 4)
        Repeater {
            model: media.controller.photos
            delegate: RoundImage {
                required property var modelData
                width: photoGrid.side
                height: photoGrid.side
                radius: 6
                source: modelData.url
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    z: -1
                    color: AppTheme.surfaceHighest
                }
                TapHandler { onTapped: media.controller.openUrl(parent.modelData.url) }
                Accessible.role: Accessible.Button
                Accessible.name: "Hình ảnh"
                Accessible.onPressAction: media.controller.openUrl(modelData.url)
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                activeFocusOnTab: true
                Keys.onReturnPressed: media.controller.openUrl(modelData.url)
                Keys.onEnterPressed: media.controller.openUrl(modelData.url)
                Keys.onSpacePressed: media.controller.openUrl(modelData.url)
                FocusRing { radius: 8 }
            }
        }
    }

    InfoSectionLabel {
        visible: media.controller.files.length > 0
        width: media.width
        text: media.controller.filesLabel
    }
    ListBox {
        objectName: "fileList"
        visible: media.controller.files.length > 0
        Repeater {
            model: media.controller.files
            delegate: CompactRow {
                required property var modelData
                isFile: true
                label: modelData.fileName
                fileName: modelData.fileName
                contentType: modelData.contentType
                onClicked: media.controller.openUrl(modelData.url)
            }
        }
    }

    InfoSectionLabel {
        visible: media.controller.links.length > 0
        width: media.width
        text: media.controller.linksLabel
    }
    ListBox {
        objectName: "linkList"
        visible: media.controller.links.length > 0
        Repeater {
            model: media.controller.links
            delegate: CompactRow {
                required property string modelData
                label: modelData
                onClicked: media.controller.openUrl(modelData)
            }
        }
    }
}
