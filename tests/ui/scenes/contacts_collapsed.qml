import QtQuick
import VeskChat

// The first department collapsed: its heading stays, the chevron points
// down.
Rectangle {
    color: AppTheme.windowBackground
    ContactsPage {
        id: pane
        anchors.fill: parent
        Component.onCompleted: source = Preview.contactsDirectory([
            { department: "Phòng Kỹ thuật", divisions: [
                { division: "Hạ tầng", users: [
                    { userId: "u1", displayName: "Nguyễn Văn An", email: "an.nv@vesk.vn" },
                    { userId: "u2", displayName: "Trần Thị Bình", email: "" },
                    { userId: "u3", displayName: "Lê Minh Châu Phương Thảo Nguyên Khánh Linh", email: "chau.lm@vesk.vn" }
                ] },
                { division: "Bảo mật", users: [] },
                { division: "Phần mềm", users: [
                    { userId: "me", displayName: "Minh Anh", email: "minhanh@vesk.vn" },
                    { userId: "u4", displayName: "Đỗ Thu Hà", email: "ha.dt@vesk.vn" }
                ] }
            ] },
            { department: "Phòng Kế toán – Tài chính và Kiểm soát nội bộ", divisions: [
                { division: "Tổng hợp", users: [
                    { userId: "u5", displayName: "Phạm Quốc Dũng", email: "dung.pq@vesk.vn" }
                ] }
            ] }
        ], "", ["u1", "u5"])
    }
    // Once the directory has loaded.
    Timer { interval: 150; running: true; onTriggered: pane.controller.toggleDepartment(0) }
}
