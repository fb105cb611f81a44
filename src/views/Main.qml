import QtQuick.Controls

ApplicationWindow {
    id: window
    title: "VESK Chat"
    width: 1200
    height: 760
    minimumWidth: 800
    minimumHeight: 560
    visible: true
    color: "#F5F7FB"
}
