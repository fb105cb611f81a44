import QtQuick.Controls

ApplicationWindow {
    id: window
    // Size, position, title and visibility are set by the desktop window
    // integration once the saved bounds are known.
    visible: false
    color: "#F5F7FB"
}
