// Directories, input files and the standard streams for Linux and Windows.
#include "ctlsystem.h"

#include "ctltext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

namespace {
// The standard output's state: the first error of a write to it (an errno value), whether it was
// closed when rovexctl started, and whether finishOutput closed it.
int g_outError = 0;
// Set by guardStandardStreams on Linux. Output then goes to the null device without an error, so
// this flag is the only sign that it was lost.
bool g_outClosedAtStart = false;
// Keeps writeErr on Linux from flushing stdout once it has been closed.
bool g_outFinished = false;

// Later errors do not replace the first. An error of 0 becomes EIO, because 0 in g_outError means
// that nothing failed.
void noteOutError(int error) {
    if (g_outError == 0)
        g_outError = error != 0 ? error : EIO;
}

// Writes to stdout, noting a short write.
void putOut(const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        noteOutError(errno);
}
} // namespace

// Must be the last use of stdout, and be called once, since it closes the stream. A false result
// comes with the reason in why.
bool finishOutput(std::string& why) {
    g_outFinished = true;
    if (std::fflush(stdout) != 0)
        noteOutError(errno);
    // The stream's error flag stays set after a failed write, so this also finds failures that no
    // caller noted.
    if (std::ferror(stdout))
        noteOutError(errno);
    // Closing reports what the flush could not (a file system that writes back on close).
    if (std::fclose(stdout) != 0)
        noteOutError(errno);
    // Tested before g_outError, so the closed stream is the reason given even if an error was
    // noted too.
    if (g_outClosedAtStart) {
        why = "closed, nothing could be written";
        return false;
    }
    if (g_outError != 0) {
        why = std::string("cannot be written (") + std::strerror(g_outError) + ")";
        return false;
    }
    return true;
}

#ifdef _WIN32

namespace {
std::wstring wide(const std::string& utf8) {
    std::wstring result;
    utf8ToWide(utf8, result);
    return result;
}

// A console gets UTF-16 through WriteConsoleW, so the text does not depend on its code page; a
// file or pipe gets the UTF-8 bytes. Only failures on stdout are noted.
void writeHandle(DWORD which, FILE* stream, const std::string& text) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, which is how a redirected stream is told apart.
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
        std::wstring characters;
        utf8ToWide(text, characters);
        DWORD written = 0;
        if (!WriteConsoleW(handle, characters.data(), static_cast<DWORD>(characters.size()),
                           &written, nullptr) &&
            stream == stdout)
            noteOutError(EIO);
        return;
    }
    if (stream == stdout) {
        putOut(text);
        // Flushing after each write brings errors out here and keeps the order with stderr.
        if (std::fflush(stdout) != 0)
            noteOutError(errno);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
} // namespace

// Windows gives a process without a standard stream no handle at all; files never take its
// place, and writes to it fail (finishOutput reports them).
void guardStandardStreams() {}

std::string programDirectory() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and reported with the buffer's full size, so that length
    // counts as a failure.
    if (length == 0 || length >= path.size())
        return std::string();
    path.resize(length);
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::string();
    return wideToUtf8(path.substr(0, slash));
}

bool isDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test on its own.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool changeDirectory(const std::string& path) {
    return SetCurrentDirectoryW(wide(path).c_str()) != 0;
}

std::string currentDirectory() {
    // The first call counts the terminating null, the second does not: for C:\data they give 8 and
    // 7. A second result of 8 or more means the directory changed to a longer one in between.
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0)
        return std::string();
    std::wstring path(length, L'\0');
    const DWORD used = GetCurrentDirectoryW(length, &path[0]);
    if (used == 0 || used >= length)
        return std::string();
    path.resize(used);
    return wideToUtf8(path);
}

bool readInput(const std::string& path, std::string& bytes) {
    FILE* file = stdin;
    // In text mode the runtime would turn CR LF into LF and end the input at a Ctrl-Z byte.
    if (path == "-")
        _setmode(_fileno(stdin), _O_BINARY);
    else
        file = _wfopen(wide(path).c_str(), L"rb");
    if (!file)
        return false;
    bytes.clear();
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, count);
    // fread returns 0 both at the end and on an error; ferror tells them apart. After an error
    // bytes holds what was read so far.
    const bool ok = !std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    return ok;
}

void writeOut(const std::string& text) {
    writeHandle(STD_OUTPUT_HANDLE, stdout, text);
}

void writeErr(const std::string& text) {
    writeHandle(STD_ERROR_HANDLE, stderr, text);
}

#else

std::string programDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string full(path, static_cast<std::size_t>(length));
    const std::size_t slash = full.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // A program directly in the root gives "/", since an empty result means failure.
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool changeDirectory(const std::string& path) {
    return chdir(path.c_str()) == 0;
}

std::string currentDirectory() {
    char path[PATH_MAX];
    return getcwd(path, sizeof path) ? std::string(path) : std::string();
}

// "-" reads standard input, which stays open afterwards. If the file cannot be opened, bytes is
// left as it was.
bool readInput(const std::string& path, std::string& bytes) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.append(block, count);
    const bool ok = !std::ferror(file);
    if (file != stdin)
        std::fclose(file);
    return ok;
}

// Has to run before any file is opened: a file given descriptor 1 or 2 would receive the program's
// output or messages.
void guardStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            g_outClosedAtStart = true;
        // The lowest free number: fd itself, as the lower ones are open by now.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // Covers the case where open returned another number: the null device is copied to fd and
        // the spare descriptor closed.
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

// The text may stay in the stdio buffer, so a full disk can show up as late as the flush in
// finishOutput.
void writeOut(const std::string& text) {
    putOut(text);
}

void writeErr(const std::string& text) {
    // What was printed before comes first.
    if (!g_outFinished && std::fflush(stdout) != 0)
        noteOutError(errno);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

#endif
