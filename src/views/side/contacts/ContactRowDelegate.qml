pragma ComponentBehavior: Bound

import QtQuick
import Qt.labs.qmlmodels
import VeskChat

// One row of the contacts list: a department heading, a division heading or
// a person, by the row's kind. Each row creates only the item of its kind, so
// rows coming back after a search cost one small item each.
DelegateChooser {
    id: chooser

    signal departmentToggled(int row)
    signal contactActivated(int row)

    role: "kind"

    DelegateChoice {
        roleValue: "department"
        ContactDepartmentRow {
            required property int index
            required label
            required collapsed
            required property int rowHeight

            objectName: "departmentRow_" + label
            width: ListView.view ? ListView.view.width : 0
            height: rowHeight
            onToggled: chooser.departmentToggled(index)
        }
    }
    DelegateChoice {
        roleValue: "division"
        ContactDivisionRow {
            required label
            required isLast
            required property int rowHeight

            objectName: "divisionRow_" + label
            width: ListView.view ? ListView.view.width : 0
            height: rowHeight
        }
    }
    DelegateChoice {
        roleValue: "contact"
        ContactPersonRow {
            required property int index
            required userId
            required displayName
            required email
            required avatarUrl
            required online
            required isFirst
            required isLast
            required property int rowHeight

            objectName: "contactRow_" + userId
            width: ListView.view ? ListView.view.width : 0
            height: rowHeight
            onActivated: chooser.contactActivated(index)
        }
    }
}
