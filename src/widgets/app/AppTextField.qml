import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import VeskChat

// Text field of the theme: filled, radius 12, outline border, brand-blue
// border when focused, optional leading icon and clickable trailing icon.
// Built on the template so that the hint is drawn by a plain-text item of its
// own: a hint can name server data (a source type), and the style's would
// draw markup in it.
T.TextField {
    id: field
    property string leadingIcon
    property string trailingIcon
    property string trailingTip // names the trailing icon's action for a screen reader
    signal trailingClicked()

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: 48
    padding: 6
    leftPadding: leadingIcon ? 44 : 14
    rightPadding: trailingIcon ? 44 : 14
    font.pixelSize: 14
    color: AppTheme.text
    placeholderTextColor: AppTheme.hint
    selectionColor: field.palette.highlight
    selectedTextColor: field.palette.highlightedText
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    Accessible.name: placeholderText

    PlaceholderText {
        id: placeholder
        x: field.leftPadding
        y: field.topPadding
        width: field.width - (field.leftPadding + field.rightPadding)
        height: field.height - (field.topPadding + field.bottomPadding)
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        verticalAlignment: field.verticalAlignment
        visible: !field.length && !field.preeditText && (!field.activeFocus || field.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: field.renderType
        textFormat: Text.PlainText
    }

    background: Rectangle {
        radius: 12
        color: AppTheme.surface
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? AppTheme.brandBlue : AppTheme.outline
    }
    AppIcon {
        visible: field.leadingIcon !== ""
        name: field.leadingIcon
        size: 20
        color: AppTheme.hint
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
    }
    AppIcon {
        visible: field.trailingIcon !== ""
        name: field.trailingIcon
        Accessible.role: Accessible.Button
        Accessible.name: field.trailingTip
        Accessible.onPressAction: field.trailingClicked()
        size: 20
        color: AppTheme.hint
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        TapHandler { onTapped: field.trailingClicked() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        // Tab reaches it after the text; a click leaves the focus in the field.
        activeFocusOnTab: visible
        Keys.onReturnPressed: field.trailingClicked()
        Keys.onEnterPressed: field.trailingClicked()
        Keys.onSpacePressed: field.trailingClicked()
        FocusRing { radius: width / 2 + 2 }
    }
}
