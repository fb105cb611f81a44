import QtQuick
import VeskChat

// The login screen as it opens: empty fields.
LoginPage {}
