// rovexctl's masked passwords: the mask of a document and a change's texts without passwords.
#include "ctlmask.h"

#include "ctltext.h"
#include "historychanges.h"
#include "textdiff.h"

#include <cstddef>
#include <string>
#include <vector>

bool isMask(const SettingDef& def, const Json& value) {
    // The type is tested before the text is read, because get throws on a value that is no string.
    // For a setting that is not secret, the mask's text is an ordinary value.
    return def.secret && value.is_string() && value.get<std::string>() == kMaskedValue;
}

Json maskJson() {
    return Json(kMaskedValue);
}

namespace {

// The shown lines (GBK, escaped) for a reader, each with the CR of its line in bytes.
std::vector<std::string> readerLines(const std::string& bytes,
                                     const std::vector<std::string>& shown) {
    const std::vector<std::string> lines = splitLines(bytes);
    std::vector<std::string> reader;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The CR is looked up in the original bytes line by line, and a shown line beyond them
        // gets none.
        const bool crlf = i < lines.size() && !lines[i].empty() && lines[i].back() == '\r';
        reader.push_back(gbkForDisplay(shown[i]) + (crlf ? "\r" : ""));
    }
    return reader;
}

} // namespace

// Dresses the files as a history entry's, so that shownFiles masks them by the same rules as
// history show. Result i belongs to files[i], which relies on shownFiles keeping number and order.
std::vector<MaskedLines> maskedLines(const std::vector<BatchFile>& files) {
    std::vector<HistoryFile> history;
    for (const BatchFile& file : files) {
        HistoryFile side;
        side.path = file.path;
        side.before = file.existed ? HistoryBefore::Present : HistoryBefore::Missing;
        side.beforeBytes = file.before;
        side.afterBytes = file.after;
        history.push_back(side);
    }
    const std::vector<ShownFile> shown = shownFiles(history);
    std::vector<MaskedLines> masked;
    for (std::size_t i = 0; i < files.size(); ++i)
        masked.push_back({readerLines(files[i].before, shown[i].before),
                          readerLines(files[i].after, shown[i].after)});
    return masked;
}

// Lines "a" and "b" give "a\nb\n", and no lines give an empty text, not a lone line end.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}
