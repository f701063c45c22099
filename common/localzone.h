#pragma once

// The local time zone, read once per process.
//
// With TZ unset, the C library takes the system's zone from /etc/localtime and looks at that file
// again (a stat call) at every local-time conversion: mktime, and the tzset that Qt calls before
// localtime_r. Qt does one of these for every local QDateTime it builds, so reading the
// date-times of a large reply spent most of its time in the kernel. Naming the same file in TZ
// lets the C library keep what it has read.
//
// Call first thing in main, before any thread starts. A TZ that is already set is kept. A change
// of the system's zone while the program runs is seen at its next start.
namespace localzone {

void readSystemZoneOnce();

} // namespace localzone
