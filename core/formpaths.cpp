// Portable path arithmetic over GBK bytes for the settings form.
#include "formpaths.h"

#include "mgbk.h"

#include <cstddef>
#include <vector>

namespace {

// Length of the character at i: 2 for a lead byte with a byte after it, else 1.
std::size_t charLength(const std::string& text, std::size_t i) {
    return MGbkCharLength(text.data(), i, text.size());
}

bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes outside A-Z come back unchanged, those from 0x80 up included, so the result does not
// depend on the locale.
unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool hasDrive(const std::string& path) {
    return path.size() >= 2 && isAsciiLetter(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// In a POSIX path a backslash is an ordinary character of a name.
bool isSeparator(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

// Windows names compare folding single-byte ASCII letters; the bytes of a double-byte
// character compare exactly.
bool sameName(const std::string& a, const std::string& b, bool windows) {
    if (!windows)
        return a == b;
    // Equal lengths let the loop index b with positions taken from a.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size();) {
        // Measuring a alone is enough: the bytes before i match, so a character starts at i in
        // both, and a lead byte in b facing a single byte in a compares unequal.
        const std::size_t len = charLength(a, i);
        if (len == 2) {
            if (a.compare(i, 2, b, i, 2) != 0)
                return false;
        } else if (foldAscii(static_cast<unsigned char>(a[i])) !=
                   foldAscii(static_cast<unsigned char>(b[i]))) {
            return false;
        }
        i += len;
    }
    return true;
}

// Splits text from start into its non-empty names, skipping ".".
std::vector<std::string> splitNames(const std::string& text, std::size_t start, bool windows) {
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = start; i < text.size();) {
        const std::size_t len = charLength(text, i);
        // The length test keeps a 0x5C trail byte inside its character; without it such a name
        // would be split in two.
        if (len == 1 && isSeparator(text[i], windows)) {
            // Doubled separators leave an empty name here, which is dropped, so "C:\a\\b" and
            // "C:\a\b" give the same names.
            if (!name.empty() && name != ".")
                names.push_back(name);
            name.clear();
        } else {
            name.append(text, i, len);
        }
        i += len;
    }
    // The last name has no separator after it to store it; after a trailing separator name is
    // empty and nothing is added.
    if (!name.empty() && name != ".")
        names.push_back(name);
    return names;
}

// The other members count only when valid is true. windows selects the separators and the way
// names compare.
struct AbsolutePath {
    bool valid = false;
    bool windows = false;
    std::string root; // "C:", "\\server\share" or "/"
    std::vector<std::string> names;
};

AbsolutePath parseAbsolute(const std::string& path) {
    AbsolutePath result;
    if (hasDrive(path)) {
        result.valid = true;
        result.windows = true;
        result.root = path.substr(0, 2);
        result.names = splitNames(path, 2, true);
        return result;
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // UNC: \\server\share is the root.
        std::vector<std::string> names = splitNames(path, 2, true);
        // A server without a share is no root, so the result stays invalid.
        if (names.size() < 2)
            return result;
        result.valid = true;
        result.windows = true;
        // The root is kept without its leading backslashes, as server\share. That suffices because
        // relativePath only compares roots, and a drive root such as "C:" holds no backslash to
        // match it.
        result.root = names[0] + "\\" + names[1];
        result.names.assign(names.begin() + 2, names.end());
        return result;
    }
    if (!path.empty() && path[0] == '/') {
        result.valid = true;
        result.root = "/";
        result.names = splitNames(path, 1, false);
    }
    return result;
}

} // namespace

std::string relativePath(const std::string& dir, const std::string& file) {
    const AbsolutePath from = parseAbsolute(dir);
    const AbsolutePath to = parseAbsolute(file);
    // A file path that is only a root has no name to end the result with, so it counts as having
    // no relative path.
    if (!from.valid || !to.valid || from.windows != to.windows || to.names.empty() ||
        !sameName(from.root, to.root, from.windows))
        return std::string();
    // The file's own name always stays in the result.
    std::size_t common = 0;
    // The "+ 1" holds back the last name of file. For dir C:\a\b and file C:\a\b, common stops at
    // 1 and the result is "..\b" instead of a bare ".".
    while (common < from.names.size() && common + 1 < to.names.size() &&
           sameName(from.names[common], to.names[common], from.windows))
        ++common;
    const char* separator = from.windows ? "\\" : "/";
    std::string result;
    // The file lies under dir: C:\app and C:\app\drv\x.dll give ".\drv\x.dll".
    if (common == from.names.size()) {
        result = ".";
    } else {
        // One ".." for each directory name not shared: C:\app\bin and C:\app\drv\x.dll share
        // "app", giving "..\drv\x.dll".
        for (std::size_t i = common; i < from.names.size(); ++i) {
            if (!result.empty())
                result += separator;
            result += "..";
        }
    }
    for (std::size_t i = common; i < to.names.size(); ++i) {
        result += separator;
        result += to.names[i];
    }
    return result;
}

std::string driverPathFor(const std::string& programDir, const std::string& file) {
    std::string path = relativePath(programDir, file);
    // Empty can only mean that no relative path exists, since a successful result starts with a
    // dot.
    if (path.empty())
        return file;
    if (path[0] != '.')
        path.insert(0, ".");
    for (std::size_t i = 0; i < path.size();) {
        // Stepping by characters leaves a 0x5C trail byte alone; replacing it would corrupt the
        // name. ".\drv\l2drv.dll" becomes "./drv/l2drv.dll".
        const std::size_t len = charLength(path, i);
        if (len == 1 && path[i] == '\\')
            path[i] = '/';
        i += len;
    }
    return path;
}
