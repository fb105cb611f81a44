#include <QString>
#include <windows.h>

namespace logging {

// On Windows the developer log is the debugger channel (DebugView, the IDE's
// output pane).
void writeToDeveloperLog(const QString &line)
{
    const QString withNewline = line + QLatin1Char('\n');
    OutputDebugStringW(reinterpret_cast<const wchar_t *>(withNewline.utf16()));
}

} // namespace logging
