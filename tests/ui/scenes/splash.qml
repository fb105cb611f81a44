import QtQuick
import VeskChat

// The splash screen while the stored session is tried.
SplashPage {}
