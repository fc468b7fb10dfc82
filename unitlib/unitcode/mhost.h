// Host of the unit library: who runs the program, on which computer, and the time of day.
#pragma once

#include <cstdint>
#include <string>

// The name of the user running the program (GBK; POSIX: the effective user's login name,
// Windows: GetUserNameW); "" when it cannot be told.
std::string MHostUserName();
// The computer's name (GBK; POSIX: gethostname, Windows: GetComputerNameW); "" when it cannot be
// told.
std::string MHostComputerName();
// Seconds since 1970-01-01 00:00 UTC.
int64_t MHostNow();
// seconds as the local time of this computer, "YYYY-MM-DD HH:MM:SS"; "" for a time the system
// cannot convert.
std::string MHostLocalTime(int64_t seconds);
