#pragma once

// Makes local-time conversions cheap for the rest of the process.
//
// With TZ unset, the C library treats every local-time conversion as a request
// to look at the system zone again: it calls stat() on /etc/localtime each time.
// Every message time we receive is turned into local time, so on a busy
// connection that system call was a large share of the work per message.
// Naming the same file in TZ (":/etc/localtime") reads the same rules once and
// keeps them; the local times are exactly what they were.
//
// The cost: a change of the system's zone while the application runs is seen
// after a restart. Does nothing when TZ is already set, when /etc/localtime
// does not exist, or on systems without that file convention (Windows).
//
// Call it first thing in main(), before any thread starts: it changes the
// process environment.
namespace platform {

void pinLocalTimeZone();

} // namespace platform
