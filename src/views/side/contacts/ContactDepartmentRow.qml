import QtQuick
import VeskChat

// A department's heading: its name in small spaced capitals and a chevron
// that points down while the department is collapsed. A tap (or Enter,
// Space, Left and Right while it is the list's current row) collapses or
// opens it.
Item {
    id: row
    property string label
    property bool collapsed: false
    signal toggled()
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: row.toggled()
    // A row of the list, which is the Tab stop: the arrows reach the row, as
    // they reach the people, so it is not announced as a stop of its own.
    Accessible.focusable: false

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: row.toggled() }
    // The list gives its current row the focus and takes the keys.
    FocusRing { anchors.margins: 2 }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        textFormat: Text.PlainText
        font.capitalization: Font.AllUppercase
        font.pixelSize: 12
        font.bold: true
        font.letterSpacing: 0.8
        color: AppTheme.secondaryText
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    AppIcon {
        id: chevron
        objectName: "departmentChevron"
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        name: row.collapsed ? "expand_more" : "expand_less"
        size: 20
        color: AppTheme.secondaryText
    }
}
