// Deterministic generator of realistic transcoder-style INI text for the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One generated INI text and the section/key pairs it defines, in file order.
struct IniCorpus {
    struct Entry {
        std::string section;
        std::string key;
        std::string value; // as every parser should read it (no surrounding blanks)
    };
    std::string text;           // GBK bytes, CR LF line ends
    std::vector<Entry> entries; // every key once, in the order of the file
    size_t sections = 0;
};

// Builds at least targetBytes of text (whole sections only): sections of 10 to 30 keys with
// unique names, comment lines (some indented), blank lines, GBK values (bytes >= 0x80), a mix
// of "k=v" and "k = v", CR LF everywhere. The same seed gives the same bytes on every machine.
// Lines stay below 200 bytes (inih's default line limit) and carry no inline comments and no
// indented key lines, so inih, SimpleIni and MIniFile all read exactly the same pairs.
IniCorpus GenerateIni(size_t targetBytes, uint64_t seed);
