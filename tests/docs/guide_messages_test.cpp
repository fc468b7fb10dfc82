// The operator's guide quotes every message the form and the history window can show: each text
// of the core's messages (split where the program puts in a file, a number or a line break) is
// found in the guide.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string literals of a C++ source outside comments, adjacent literals joined, escapes of
// quotes, backslashes and line breaks undone (a line break stays "\n").
std::vector<std::string> literals(const std::string& source) {
    std::vector<std::string> found;
    bool joining = false; // only blanks since the last literal's end
    std::size_t i = 0;
    while (i < source.size()) {
        const char c = source[i];
        if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i) + 2;
            continue;
        }
        if (c == '\'') {
            i = source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2)) + 1;
            joining = false;
            continue;
        }
        if (c != '"') {
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                joining = false;
            ++i;
            continue;
        }
        std::string text;
        for (++i; i < source.size() && source[i] != '"'; ++i) {
            if (source[i] == '\\' && i + 1 < source.size()) {
                ++i;
                text += source[i] == 'n' ? '\n' : source[i];
                continue;
            }
            text += source[i];
        }
        ++i;
        if (joining && !found.empty())
            found.back() += text;
        else
            found.push_back(text);
        joining = true;
    }
    return found;
}

// The parts of a message an operator reads: split at line breaks and printf conversions, an
// accelerator "(&X)" dropped, blanks trimmed; parts without a Chinese character are left out.
std::vector<std::string> parts(const std::string& message) {
    std::vector<std::string> out;
    std::string part;
    auto flush = [&] {
        const std::size_t accel = part.find("(&");
        if (accel != std::string::npos && part.size() >= accel + 4 && part[accel + 3] == ')')
            part.erase(accel, 4);
        const std::size_t first = part.find_first_not_of(' ');
        const std::size_t last = part.find_last_not_of(' ');
        part = first == std::string::npos ? "" : part.substr(first, last - first + 1);
        bool chinese = false;
        for (unsigned char c : part)
            chinese = chinese || c >= 0xE3; // the lead byte of a CJK character in UTF-8
        if (chinese && part.size() > 3)
            out.push_back(part);
        part.clear();
    };
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\n') {
            flush();
            continue;
        }
        if (message[i] == '%') {
            flush();
            // printf's "%s", "%u", "%08X"; Qt's "%1".
            while (i + 1 < message.size() &&
                   std::string("0123456789lz").find(message[i + 1]) != std::string::npos)
                ++i;
            if (i + 1 < message.size() &&
                std::string("sudxXc").find(message[i + 1]) != std::string::npos)
                ++i;
            continue;
        }
        part += message[i];
    }
    flush();
    return out;
}

std::string withoutLineBreaks(std::string text) {
    std::string out;
    for (char c : text) {
        if (c != '\n')
            out += c;
    }
    return out;
}

TEST(GuideMessages, PartsAreSplitWhereTheProgramFillsIn) {
    const std::vector<std::string> expected = {u8"恢复第", u8"号之前的版本；"};
    EXPECT_EQ(parts(u8"恢复第 %u 号之前的版本；"), expected);
    EXPECT_EQ(parts(u8"找不到文件夹：%1\n%2"), std::vector<std::string>{u8"找不到文件夹："});
    EXPECT_EQ(parts(u8"错误代码 0x%08X"), std::vector<std::string>{u8"错误代码 0x"});
    EXPECT_EQ(parts(u8"关闭(&C)"), std::vector<std::string>{u8"关闭"});
    EXPECT_EQ(parts(u8"\n\n已保存："), std::vector<std::string>{u8"已保存："});
    EXPECT_TRUE(parts(u8"：").empty());
    const std::vector<std::string> joined =
        literals(u8"a = \"甲\"\n    \"乙\"; // \"丙\"\nb(\"丁\");");
    EXPECT_EQ(joined, (std::vector<std::string>{u8"甲乙", u8"丁"}));
}

// The sources that hold messages: the core's, and the Linux program's start; the control table's
// labels are the guide's settings tables' business (guidegen).
const char* const kSources[] = {
    "core/settingsform.cpp",   "core/savetexts.cpp",      "core/fieldchecks.cpp",
    "core/historybrowser.cpp", "core/historychanges.cpp", "core/guardedsave.cpp",
    "core/formpaths.cpp",      "core/settingsbatch.cpp",  "core/settingssession.cpp",
    "config/settingssave.cpp", "config/settingsload.cpp", "config/configfiles.cpp",
    "config/savelock.cpp",
    "ui/qt/startup.cpp", // what the Linux program says when it cannot start
};

TEST(GuideMessages, TheGuideQuotesEveryMessage) {
    const std::string guide = withoutLineBreaks(readFile(ROVEX_SOURCE_DIR "/docs/guide/guide.md"));
    ASSERT_FALSE(guide.empty());
    int messages = 0;
    for (const char* source : kSources) {
        const std::string text = readFile(std::string(ROVEX_SOURCE_DIR "/") + source);
        ASSERT_FALSE(text.empty()) << source;
        for (const std::string& literal : literals(text)) {
            for (const std::string& part : parts(literal)) {
                ++messages;
                EXPECT_NE(guide.find(part), std::string::npos)
                    << source << ": the guide does not quote \"" << part << "\"";
            }
        }
    }
    EXPECT_GT(messages, 50); // the sources were read
}

} // namespace
