#pragma once

class MainApp;
class QQuickWindow;

namespace startup_probe {

// For the start-up benchmark (bench/startup). When VESK_CHAT_STARTUP_PROBE is
// "/login" or "/home", writes one line per milestone on stderr,
//     vesk-startup <event> <microseconds since the epoch> [route]
// (events: first-frame, route, route-frame, route-settled), then
// "vesk-startup peak-rss-kb <kB>" and "vesk-startup cpu-ms <ms>" once the screen of that route has been drawn
// with its transition over, and quits. When the home screen is the target and
// the command line names a conversation (--open-conversation=<id>), it also
// waits for the first frame swapped with that conversation's newest message row
// in its message list, reports it as "conversation-frame <us> <id>", and quits
// only then. Reaching the other of the two routes
// quits with status 3, so a benchmark never times the wrong path.
// Does nothing when the variable is unset.
void armFromEnvironment(QQuickWindow *window, MainApp *mainApp);

} // namespace startup_probe
