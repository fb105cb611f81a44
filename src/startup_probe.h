#pragma once

class MainApp;
class QQuickWindow;

namespace startup_probe {

// For the start-up benchmark (bench/startup). When VESK_CHAT_STARTUP_PROBE is
// "/login" or "/home", writes one line per milestone on stderr,
//     vesk-startup <event> <microseconds since the epoch> [route]
// (events: first-frame; splash-drawn, the splash screen fully drawn; route;
// route-frame, the first frame after it; route-settled, the route's screen
// fully drawn, the last frame of its transition; route-pictures, that and no
// picture on it still loading), then "vesk-startup peak-rss-kb <kB>" and
// "vesk-startup cpu-ms <ms>", and quits. When the home screen is the target
// and the command line names a conversation (--open-conversation=<id>), it
// also reports the first frame swapped with that conversation's newest message
// row in its message list at any opacity ("conversation-frame <us> <id>") and
// the first with it fully drawn, every transition over ("conversation-drawn"),
// and quits only then; with VESK_CHAT_STARTUP_PROBE_STAY set it stays up instead, reports
// "settled <us>" and then "idle-frame <us>" for every frame drawn after. Reaching the other of the two routes
// quits with status 3, so a benchmark never times the wrong path.
// Does nothing when the variable is unset.
void armFromEnvironment(QQuickWindow *window, MainApp *mainApp);

} // namespace startup_probe
