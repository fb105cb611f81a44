#pragma once

class QQuickWindow;

namespace startup_screenshot {

// When VESK_CHAT_SCREENSHOT names a file, saves a PNG of `window` once it has
// been drawn and settled (VESK_CHAT_SCREENSHOT_DELAY_MS, default 1500) and then
// quits. Used by the demo on machines without a display.
void armFromEnvironment(QQuickWindow *window);

} // namespace startup_screenshot
