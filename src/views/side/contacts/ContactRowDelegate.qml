import QtQuick
import VeskChat

// One row of the contacts list: a department heading, a division heading or
// a person, by the row's kind.
Item {
    id: slot
    required property int index
    required property string kind
    required property string label
    required property string userId
    required property string displayName
    required property string email
    required property string avatarUrl
    required property bool isFirst
    required property bool isLast
    required property bool collapsed
    required property bool online
    required property int rowHeight

    signal departmentToggled(int row)
    signal contactActivated(int row)

    objectName: kind === "contact" ? "contactRow_" + userId
        : kind === "division" ? "divisionRow_" + label : "departmentRow_" + label
    height: rowHeight

    ContactDepartmentRow {
        anchors.fill: parent
        visible: slot.kind === "department"
        label: slot.label
        collapsed: slot.collapsed
        onToggled: slot.departmentToggled(slot.index)
    }
    ContactDivisionRow {
        anchors.fill: parent
        visible: slot.kind === "division"
        label: slot.label
        isLast: slot.isLast
    }
    ContactPersonRow {
        anchors.fill: parent
        visible: slot.kind === "contact"
        userId: slot.userId
        displayName: slot.displayName
        email: slot.email
        avatarUrl: slot.avatarUrl
        online: slot.online
        isFirst: slot.isFirst
        isLast: slot.isLast
        onActivated: slot.contactActivated(slot.index)
    }
}
