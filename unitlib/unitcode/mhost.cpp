// Host of the unit library: user and computer names and the local time, per platform.
#include "mhost.h"

#include "mgbk.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#include <vector>
#endif

namespace {
#if !defined(_WIN32)
// Linux names are UTF-8; the program's texts are GBK. A name that is no UTF-8 text stays as it is.
std::string GbkOfSystemText(const char* text) {
    std::string gbk;
    if (!MGbkFromUtf8(text, std::strlen(text), gbk))
        return text;
    return gbk;
}
#endif

std::string UserName() {
#if defined(_WIN32)
    wchar_t name[257] = {};
    DWORD length = 257;
    if (!GetUserNameW(name, &length))
        return std::string();
    std::string gbk;
    if (!MGbkFromWide(name, wcslen(name), gbk))
        return std::string();
    return gbk;
#else
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return GbkOfSystemText(found->pw_name);
    // No entry in the user database (a container's numeric user): the number says who.
    return std::to_string(static_cast<unsigned long>(::geteuid()));
#endif
}

std::string ComputerName() {
#if defined(_WIN32)
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        return std::string();
    std::string gbk;
    if (!MGbkFromWide(name, length, gbk))
        return std::string();
    return gbk;
#else
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return GbkOfSystemText(name);
#endif
}

} // namespace

// Neither changes while the program runs; the user database is read once.
std::string MHostUserName() {
    static const std::string name = UserName();
    return name;
}

std::string MHostComputerName() {
    static const std::string name = ComputerName();
    return name;
}

int64_t MHostNow() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string MHostLocalTime(int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local = {};
#if defined(_WIN32)
    if (localtime_s(&local, &when) != 0)
        return std::string();
#else
    if (!::localtime_r(&when, &local))
        return std::string();
#endif
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}
