// Deterministic generator of realistic transcoder-style INI text for the benchmarks.
#include "inigen.h"

#include <cstdio>

namespace {

// splitmix64: tiny, fast and identical everywhere, unlike the standard distributions.
class Rng {
  public:
    explicit Rng(uint64_t seed) : m_State(seed) {}
    // Each call adds a fixed step to the state, wrapping modulo 2^64, and mixes only a copy, so a
    // result depends on nothing but the seed and the number of calls before it.
    uint64_t Next() {
        uint64_t z = (m_State += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int Range(int lo, int hi) {
        // The span counts both ends: Range(1, 254) adds a remainder of 0 to 253 to 1. hi must not
        // be below lo; hi = lo - 1 would divide by zero.
        return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // N comes from the array type, so a longer table is picked up by itself, but it changes the
    // text that a seed gives.
    template <size_t N> const char* Pick(const char* const (&items)[N]) {
        return items[Next() % N];
    }

  private:
    uint64_t m_State;
};

// Narrow literals of this target are compiled to GBK, so these are GBK bytes.
const char* const kWords[] = {"上交所", "深交所", "联交所", "行情", "转码机", "委托",
                              "成交",   "逐笔",   "快照",   "指数", "债券",   "基金",
                              "期权",   "网关",   "服务器", "备用", "主站",   "通道"};
const char* const kSectionStems[] = {"SHL1",   "SHL2",   "SZL1",   "SZL2",    "HKL2",   "Gateway",
                                     "Server", "Client", "Market", "Channel", "行情源", "通道"};
const char* const kKeyStems[] = {
    "Enable",      "ServerIp",   "ServerPort", "UserName", "Password",  "DataPath",    "Dll",
    "Timeout",     "RetryCount", "ProxyMode",  "ProxyIp",  "ProxyPort", "Description", "MsgPopUp",
    "MarketCount", "Interval",   "BufferSize", "LogLevel", "Backup",    "Name"};

std::string Words(Rng& rng, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += rng.Pick(kWords);
    }
    return text;
}

std::string Value(Rng& rng, int kind) {
    char buffer[64];
    switch (kind) {
    case 0: // flag
        return rng.Range(0, 1) != 0 ? "1" : "0";
    case 1: // number
        std::snprintf(buffer, sizeof buffer, "%d", rng.Range(0, 65535));
        return buffer;
    case 2: // address
        std::snprintf(buffer, sizeof buffer, "192.168.%d.%d", rng.Range(0, 255), rng.Range(1, 254));
        return buffer;
    case 3: // path with GBK folder names
        return "D:\\" + Words(rng, 2) + "\\" + Words(rng, 1) + "\\data" +
               std::to_string(rng.Range(0, 99));
    default: // description
        return Words(rng, rng.Range(1, 6));
    }
}

} // namespace

IniCorpus GenerateIni(size_t targetBytes, uint64_t seed) {
    Rng rng(seed);
    IniCorpus corpus;
    std::string& out = corpus.text;
    // The slack leaves room for the last section to run past the target.
    out.reserve(targetBytes + 4096);
    out += "; ROVEX " + Words(rng, 2) + "\r\n; " + Words(rng, 4) + "\r\n\r\n";
    // The size is tested only between sections, so the last one is always completed, and a target
    // no larger than the header gives no section at all.
    while (out.size() < targetBytes) {
        char name[64];
        // The running number keeps names apart when a stem repeats: SHL1 gives SHL10000 as the
        // first section and SHL10001 as the second.
        std::snprintf(name, sizeof name, "%s%04zu", rng.Pick(kSectionStems), corpus.sections);
        ++corpus.sections;
        if (rng.Range(0, 2) == 0) {
            out += "; " + Words(rng, rng.Range(2, 8)) + "\r\n";
        }
        out += std::string("[") + name + "]\r\n";
        const int keys = rng.Range(10, 30);
        for (int k = 0; k < keys; ++k) {
            // Three rolls of twenty put an extra line before the key: 0 a comment, 1 a
            // commented-out pair, 2 a blank line.
            const int roll = rng.Range(0, 19);
            if (roll == 0) {
                out += "; " + Words(rng, rng.Range(1, 5)) + "\r\n";
            } else if (roll == 1) {
                // This pair stays out of entries, because a parser has to skip it as a comment.
                out += "    ;" + Words(rng, 2) + " = " + Value(rng, 1) + "\r\n";
            } else if (roll == 2) {
                out += "\r\n";
            }
            char key[64];
            // k differs for each key of the section and no stem ends in a digit, so keys cannot
            // coincide.
            std::snprintf(key, sizeof key, "%s%d", rng.Pick(kKeyStems), k);
            const std::string value = Value(rng, rng.Range(0, 4));
            out += key;
            out += rng.Range(0, 1) != 0 ? " = " : "=";
            out += value;
            out += "\r\n";
            corpus.entries.push_back({name, key, value});
        }
        out += "\r\n";
    }
    return corpus;
}
