// The local time zone, named and read once by the process before it starts a thread. Poco asks the C library
// for the zone at every local time it makes (Poco::LocalDateTime, the system state's time stamps: tzset, and
// mktime, which calls it), from any thread. Where TZ is not set, the C library reads its default zone anew at
// each of those calls, freeing and copying its own record of it: two threads that make local times at once race
// on it, which the thread sanitizer reports in the C library's code and which ends a core built with it (exit
// 66). With TZ naming a zone, a call that finds TZ unchanged changes nothing.
#pragma once

// Where TZ is not set, sets it to the zone the C library reads by default, the same zone (":/etc/localtime");
// then reads the zone. Called in main before any thread starts: the environment is changed only then.
void ReadTimeZoneBeforeThreads();
