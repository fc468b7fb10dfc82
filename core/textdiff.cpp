// Unified diff: the edit script from dtl, grouped into hunks with three lines of context.
#include "textdiff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <cstddef>

namespace {

constexpr std::size_t kContext = 3;

// The pointer goes into a vector of shown lines, which must stay alive and unchanged while ops is
// in use.
struct Op {
    char mark; // ' ', '-' or '+'
    const std::string* line;
};

// "start,count" of a hunk side; a side without lines names the line before it.
std::string range(std::size_t start, std::size_t count) {
    // start is the number of lines passed before the hunk, so it already names the line before an
    // empty side: text added to an empty file gives "0,0".
    if (count == 0)
        return std::to_string(start) + ",0";
    // The first line is start + 1 and a count of 1 is left out: range(4, 1) gives "5", range(67,
    // 7) gives "68,7".
    if (count == 1)
        return std::to_string(start + 1);
    return std::to_string(start + 1) + "," + std::to_string(count);
}

} // namespace

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without LF runs to the end of the text, so "a" and "a\n" both give the one
        // line "a".
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string unifiedDiff(const std::string& beforeName, const std::string& afterName,
                        const std::vector<std::string>& before,
                        const std::vector<std::string>& after) {
    return unifiedDiff(beforeName, afterName, before, after, before, after);
}

std::string unifiedDiff(const std::string& beforeName, const std::string& afterName,
                        const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::vector<std::string>& beforeShown,
                        const std::vector<std::string>& afterShown) {
    // Compares the real lines, not the shown ones. Without this return, equal texts would give the
    // two header lines with no hunk below them.
    if (before == after)
        return std::string();
    dtl::Diff<std::string, std::vector<std::string>> diff(before, after);
    diff.onHuge();
    diff.compose();
    std::vector<Op> ops;
    for (const auto& element : diff.getSes().getSequence()) {
        const char mark = element.second.type == dtl::SES_ADD      ? '+'
                          : element.second.type == dtl::SES_DELETE ? '-'
                                                                   : ' ';
        // dtl counts places from 1 and an added line has no place in before, so its text comes
        // from the after side; the other lines come from the before side.
        const std::vector<std::string>& side = mark == '+' ? afterShown : beforeShown;
        const long long index = mark == '+' ? element.second.afterIdx : element.second.beforeIdx;
        ops.push_back({mark, &side[static_cast<std::size_t>(index - 1)]});
    }

    std::string out = "--- " + beforeName + "\n+++ " + afterName + "\n";
    std::size_t i = 0;
    std::size_t oldLine = 0; // lines of before and after passed so far
    std::size_t newLine = 0;
    while (i < ops.size()) {
        std::size_t first = i;
        while (first < ops.size() && ops[first].mark == ' ')
            ++first;
        if (first == ops.size())
            break;
        // The hunk: from kContext lines before the first change to kContext lines after the
        // last change that is followed by no more than 2 * kContext unchanged lines.
        const std::size_t begin = first - std::min(first - i, kContext);
        std::size_t last = first;
        std::size_t scan = first;
        while (scan < ops.size()) {
            if (ops[scan].mark != ' ') {
                last = scan;
                ++scan;
                continue;
            }
            std::size_t gap = scan;
            while (gap < ops.size() && ops[gap].mark == ' ')
                ++gap;
            // With 6 unchanged lines between two changes their contexts of 3 and 3 touch, so both
            // changes share a hunk; with 7 a line is left out and a new hunk starts.
            if (gap == ops.size() || gap - scan > 2 * kContext)
                break;
            scan = gap;
        }
        const std::size_t end = std::min(ops.size(), last + 1 + kContext);
        // The lines left out before a hunk are unchanged, so both sides move on by the same
        // number.
        for (std::size_t k = i; k < begin; ++k) {
            ++oldLine;
            ++newLine;
        }
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        for (std::size_t k = begin; k < end; ++k) {
            // Each comparison adds 0 or 1: an unchanged line counts on both sides, a changed one
            // on its own side alone.
            oldCount += ops[k].mark != '+';
            newCount += ops[k].mark != '-';
        }
        out += "@@ -" + range(oldLine, oldCount) + " +" + range(newLine, newCount) + " @@\n";
        for (std::size_t k = begin; k < end; ++k) {
            out += ops[k].mark;
            out += *ops[k].line;
            out += '\n';
        }
        oldLine += oldCount;
        newLine += newCount;
        // The next hunk's leading context reaches back no further than i, so no line is printed in
        // two hunks.
        i = end;
    }
    return out;
}
