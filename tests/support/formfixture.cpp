// Temporary transcoder directories for the settings form's tests.
#include "formfixture.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

void FormTest::SetUp() {
    static std::atomic<int> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root = fs::temp_directory_path() /
           ("rovexform-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    prog = root / "prog";
    elsewhere = root / "elsewhere";
    fs::create_directories(prog);
    fs::create_directories(elsewhere);
    m_startDir = fs::current_path();
    fs::current_path(elsewhere);
    surface.programFile = (prog / "rovexset.exe").string();
}

void FormTest::TearDown() {
    form.reset();
    fs::current_path(m_startDir);
    std::error_code error;
    fs::remove_all(root, error);
}

fs::path FormTest::at(const std::string& name) const {
    return prog / fs::path(name);
}

void FormTest::write(const std::string& name, const std::string& bytes) {
    const fs::path path = at(name);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FormTest::read(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FormTest::exists(const std::string& name) const {
    return fs::exists(at(name));
}

SettingsForm& FormTest::start() {
    form = std::make_unique<SettingsForm>(surface);
    form->onInitDialog();
    return *form;
}

SettingsForm& FormTest::restart() {
    form.reset();
    const std::string programFile = surface.programFile;
    surface = MemorySurface();
    surface.programFile = programFile;
    return start();
}

void FormTest::confirm() {
    form->dispatch(FormEvent::Clicked, ControlId::Ok);
}

std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
