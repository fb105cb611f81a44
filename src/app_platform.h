#pragma once

// Compile-time platform flags read by many screens.
//
// The product ships as the Windows desktop application; the same desktop build
// runs on Linux, where the team develops and tests it, so the desktop layout is
// used on every desktop platform. The compact (phone) layout exists for builds
// that set `isAndroidApp`, which none of ours do.
namespace app_platform {

#if defined(Q_OS_WIN) || defined(_WIN32)
inline constexpr bool isWindowsApp = true;
#else
inline constexpr bool isWindowsApp = false;
#endif

inline constexpr bool isAndroidApp = false;

inline constexpr bool useDesktopLayout = !isAndroidApp;

} // namespace app_platform
