// The entry file's format: its header lines, the bytes of its files and the checksum that ends it.
#include "historyentry.h"

#include "mfilestamp.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns a history entry into one string of bytes and back. Encoding writes space-separated header
// lines closed by "end", then each file's before and after bytes raw, then a hash line over all
// that precedes it. Decoding goes the other way round: it checks the hash first, reads header
// lines up to "end", and cuts the raw bytes by the sizes the "file" lines gave. The helpers come
// in pairs, one per direction, so a change to one side of the format needs the same change on the
// other.
const char* const kMagic = "ROVEXSET HISTORY 1";
const char* const kSumKey = "sum ";
// The sum line: "sum " and 16 hex digits and a line end.
constexpr std::size_t kSumLength = 4 + 16 + 1;

// A field of a header line: bytes below 0x21, 0x7F and "\" as \xHH (never a GBK trail byte, so
// GBK text stays readable); the empty text as "\-".
std::string escapeField(const std::string& text) {
    // An empty field would leave two spaces in a row or a trailing one, which unescapeField
    // refuses. A real text of backslash and dash cannot clash with this mark, as its backslash is
    // written as \x5C.
    if (text.empty())
        return "\\-";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Space and line feed must not stay raw, since they separate fields and lines: "a b"
        // becomes "a\x20b". The unsigned byte matters here; a negative char would fail the
        // comparison with 0x20.
        if (byte > 0x20 && byte != 0x7F && byte != '\\') {
            out += c;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses escapeField, taking hex digits of either case. On false, text may hold the part decoded
// so far.
bool unescapeField(const std::string& field, std::string& text) {
    text.clear();
    if (field == "\\-")
        return true;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        // An escape needs four characters: "\x2" at the end of a field has i + 3 equal to the size
        // and is refused.
        if (i + 3 >= field.size() || field[i + 1] != 'x')
            return false;
        const int high = hexDigit(field[i + 2]);
        const int low = hexDigit(field[i + 3]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
        i += 3;
    }
    // escapeField never yields an empty field, so one here means a doubled or trailing space in
    // the line.
    return !field.empty();
}

std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The loop runs once more when start equals the size, so an empty line gives one empty field
    // and "a " gives "a" and "". The caller can therefore read the first field without a check.
    while (start <= line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

} // namespace

bool parseNumber(const std::string& text, uint64_t& value) {
    // Nineteen digits reach at most 9999999999999999999, below the 64-bit limit of
    // 18446744073709551615, so the sum below cannot overflow. Signs and spaces are refused,
    // leading zeros accepted.
    if (text.empty() || text.size() > 19)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

namespace {

// Looks the word up through historySourceWord, so reading and writing share one set of words. A
// new source must also join this list, or its entries will not decode. An unknown word leaves
// source as it was.
bool sourceOfWord(const std::string& word, HistorySource& source) {
    for (HistorySource s : {HistorySource::Form, HistorySource::Rovexctl, HistorySource::Restore}) {
        if (word == historySourceWord(s)) {
            source = s;
            return true;
        }
    }
    return false;
}

const char* beforeWord(HistoryBefore before) {
    switch (before) {
    case HistoryBefore::Missing:
        return "missing";
    case HistoryBefore::Present:
        return "present";
    case HistoryBefore::Unreadable:
        return "unreadable";
    }
    return "missing";
}

bool beforeOfWord(const std::string& word, HistoryBefore& before) {
    for (HistoryBefore b :
         {HistoryBefore::Missing, HistoryBefore::Present, HistoryBefore::Unreadable}) {
        if (word == beforeWord(b)) {
            before = b;
            return true;
        }
    }
    return false;
}

// Hashes the first length bytes. The zero padding keeps the line at kSumLength, which lets
// decodeHistoryEntry find it by counting back from the end.
std::string sumLine(const std::string& bytes, std::size_t length) {
    char line[40];
    std::snprintf(line, sizeof line, "%s%016" PRIx64 "\n", kSumKey,
                  static_cast<uint64_t>(MFileStamp::Hash(bytes.data(), length)));
    return line;
}

} // namespace

const char* historySourceWord(HistorySource source) {
    switch (source) {
    case HistorySource::Form:
        return "form";
    case HistorySource::Rovexctl:
        return "rovexctl";
    case HistorySource::Restore:
        return "restore";
    }
    return "form";
}

std::string encodeHistoryEntry(const HistoryEntry& entry) {
    std::string out = std::string(kMagic) + "\n";
    out += "id " + std::to_string(entry.id) + "\n";
    out += "time " + std::to_string(entry.time) + "\n";
    out += std::string("source ") + historySourceWord(entry.source) + "\n";
    out += "user " + escapeField(entry.user) + "\n";
    out += "host " + escapeField(entry.host) + "\n";
    if (entry.restores != 0)
        out += "restores " + std::to_string(entry.restores) + "\n";
    for (const HistoryFile& file : entry.files) {
        // The two sizes are the only marks of where the raw bytes are cut, as file contents may
        // hold line feeds or even header words. Empty permissions drop the seventh field instead
        // of writing an empty mark.
        out += "file " + escapeField(file.path) + " " + beforeWord(file.before) + " " +
               std::to_string(file.beforeBytes.size()) + " " +
               (file.afterPresent ? "present " : "missing ") +
               std::to_string(file.afterBytes.size()) +
               (file.permissions.empty() ? "" : " " + escapeField(file.permissions)) + "\n";
    }
    for (const HistoryChange& change : entry.changes)
        out += "change " + escapeField(change.name) + " " + escapeField(change.before) + " " +
               escapeField(change.after) + "\n";
    if (entry.partial)
        out += "partial\n";
    for (const std::string& path : entry.written)
        out += "written " + escapeField(path) + "\n";
    out += "end\n";
    // Same file order as the "file" lines, before bytes ahead of after bytes; decoding relies on
    // it.
    for (const HistoryFile& file : entry.files)
        out += file.beforeBytes + file.afterBytes;
    out += sumLine(out, out.size());
    return out;
}

// Resets entry first and fills it as it reads, so after false it may be partly filled and should
// not be used.
bool decodeHistoryEntry(const std::string& bytes, HistoryEntry& entry) {
    entry = HistoryEntry();
    if (bytes.size() < kSumLength)
        return false;
    const std::size_t body = bytes.size() - kSumLength;
    // Compares the stored line with one computed anew, exactly and before any parsing, so even
    // upper-case hex digits fail.
    if (bytes.compare(body, std::string::npos, sumLine(bytes, body)) != 0)
        return false;
    struct Sizes {
        uint64_t before;
        uint64_t after;
    };
    std::vector<Sizes> sizes;
    std::size_t at = 0;
    bool magic = false;
    bool ended = false;
    bool hasId = false;
    while (!ended) {
        const std::size_t end = bytes.find('\n', at);
        // A line end at or past body belongs to the sum line, which means the header ran out
        // without "end". Passing this check also keeps at no greater than body.
        if (end == std::string::npos || end >= body)
            return false;
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (!magic) {
            if (line != kMagic)
                return false;
            magic = true;
            continue;
        }
        const std::vector<std::string> fields = splitFields(line);
        const std::string& key = fields[0];
        uint64_t number = 0;
        std::string text;
        // Each branch tests key, field count and value together, so an unknown key or a malformed
        // line falls through to the final refusal.
        if (key == "end" && fields.size() == 1) {
            ended = true;
        } else if (key == "partial" && fields.size() == 1) {
            entry.partial = true;
        } else if (key == "written" && fields.size() == 2 && unescapeField(fields[1], text)) {
            entry.written.push_back(text);
        } else if (key == "id" && fields.size() == 2 && parseNumber(fields[1], number) &&
                   number > 0 && number <= 0xFFFFFFFFu) {
            // Zero is refused above, and the upper limit makes this narrowing lossless.
            entry.id = static_cast<uint32_t>(number);
            hasId = true;
        } else if (key == "time" && fields.size() == 2 && parseNumber(fields[1], number)) {
            entry.time = static_cast<int64_t>(number);
        } else if (key == "source" && fields.size() == 2 && sourceOfWord(fields[1], entry.source)) {
        } else if (key == "user" && fields.size() == 2 && unescapeField(fields[1], entry.user)) {
        } else if (key == "host" && fields.size() == 2 && unescapeField(fields[1], entry.host)) {
        } else if (key == "restores" && fields.size() == 2 && parseNumber(fields[1], number) &&
                   number <= 0xFFFFFFFFu) {
            entry.restores = static_cast<uint32_t>(number);
        } else if (key == "file" && (fields.size() == 6 || fields.size() == 7)) {
            HistoryFile file;
            // Sizes wait in a list parallel to entry.files, because the bytes start only after
            // "end".
            Sizes size{};
            if (!unescapeField(fields[1], file.path) || !beforeOfWord(fields[2], file.before) ||
                !parseNumber(fields[3], size.before) ||
                (fields[4] != "present" && fields[4] != "missing") ||
                !parseNumber(fields[5], size.after))
                return false;
            file.afterPresent = fields[4] == "present";
            if (fields.size() == 7 && !unescapeField(fields[6], file.permissions))
                return false;
            entry.files.push_back(file);
            sizes.push_back(size);
        } else if (key == "change" && fields.size() == 4) {
            HistoryChange change;
            if (!unescapeField(fields[1], change.name) ||
                !unescapeField(fields[2], change.before) || !unescapeField(fields[3], change.after))
                return false;
            entry.changes.push_back(change);
        } else {
            return false;
        }
    }
    for (std::size_t i = 0; i < entry.files.size(); ++i) {
        // Comparing with what remains avoids adding a huge size to at, which could wrap. With body
        // 100 and at 90, a size of 20 exceeds the 10 left and is refused.
        if (sizes[i].before > body - at)
            return false;
        entry.files[i].beforeBytes = bytes.substr(at, static_cast<std::size_t>(sizes[i].before));
        at += static_cast<std::size_t>(sizes[i].before);
        if (sizes[i].after > body - at)
            return false;
        entry.files[i].afterBytes = bytes.substr(at, static_cast<std::size_t>(sizes[i].after));
        at += static_cast<std::size_t>(sizes[i].after);
    }
    // The sizes must use up the body exactly, so surplus bytes are refused. Of the keyed lines
    // before "end", only "id" is required.
    return hasId && at == body;
}
