// Test helpers of the unit library: scratch directories and whole-file byte access.
#include "testfiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testfiles {

// The name joins a clock count with a process-wide counter. create_directory returns false when
// the directory already exists, so the loop goes on to the next number and never adopts a
// directory it did not make.
ScratchDir::ScratchDir() {
    static std::atomic<unsigned> sequence{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("rovex-unitlib-" + std::to_string(stamp) +
                                                          "-" + std::to_string(sequence++));
        if (fs::create_directory(candidate)) {
            m_Path = candidate;
            return;
        }
    }
    throw std::runtime_error("no scratch directory");
}

// The error_code overload keeps the destructor from throwing when an entry cannot be removed.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
    return (m_Path / name).string();
}

std::vector<std::string> ScratchDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_Path))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so tests can compare with a literal list only after
    // this sort.
    std::sort(names.begin(), names.end());
    return names;
}

// The old directory is stored in the initializer, before the body changes it.
CurrentDir::CurrentDir(const fs::path& dir) : m_Previous(fs::current_path()) {
    fs::current_path(dir);
}

CurrentDir::~CurrentDir() {
    std::error_code ignored;
    fs::current_path(m_Previous, ignored);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file sets the fail bit of bytes here, yet str() still returns an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps "\r\n" as written on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string Fixture(const std::string& name) {
    return ReadBytes(std::string(ROVEX_FIXTURES_DIR) + "/" + name);
}

} // namespace testfiles
