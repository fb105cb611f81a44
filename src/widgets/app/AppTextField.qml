import QtQuick
import QtQuick.Controls
import VeskChat

// Text field of the theme: filled, radius 12, outline border, brand-blue
// border when focused, optional leading icon and clickable trailing icon.
TextField {
    id: field
    property string leadingIcon
    property string trailingIcon
    property string trailingTip // names the trailing icon's action for a screen reader
    signal trailingClicked()

    implicitHeight: 48
    leftPadding: leadingIcon ? 44 : 14
    rightPadding: trailingIcon ? 44 : 14
    font.pixelSize: 14
    color: AppTheme.text
    placeholderTextColor: AppTheme.hint
    selectByMouse: true
    Accessible.name: placeholderText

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
    }
}
