// Temporary transcoder directories for the settings form's tests.
#include "formfixture.h"

#include <utility>

namespace fs = std::filesystem;

// Gives each test its own scratch directory and runs the settings form there over the in-memory
// surface. SetUp makes the folders, start builds and initialises the form, and confirm needs that
// form to exist.
void FormTest::SetUp() {
    m_scratch = std::make_unique<testfiles::ScratchDir>("rovexform");
    root = m_scratch->Path();
    prog = root / "prog";
    elsewhere = root / "elsewhere";
    fs::create_directories(prog);
    fs::create_directories(elsewhere);
    m_elsewhere.emplace(elsewhere);
    surface.programFile = (prog / "rovexset.exe").string();
}

void FormTest::TearDown() {
    // Reverse order of creation: the scratch directory goes last, after the form and the holder of
    // a folder inside it.
    form.reset();
    m_elsewhere.reset();
    m_scratch.reset();
}

fs::path FormTest::at(const std::string& name) const {
    return prog / fs::path(name);
}

void FormTest::write(const std::string& name, const std::string& bytes) {
    testfiles::WriteBytesMakingDirs(at(name), bytes);
}

std::string FormTest::read(const std::string& name) const {
    return testfiles::ReadBytesIfAny(at(name)).value_or("");
}

bool FormTest::exists(const std::string& name) const {
    return fs::exists(at(name));
}

SettingsForm& FormTest::start() {
    form = std::make_unique<SettingsForm>(surface);
    form->onInitDialog();
    startMessages = std::move(surface.messages);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    surface.messages.clear();
    return *form;
}

SettingsForm& FormTest::restart() {
    // The form was built on surface, so it goes before surface is replaced.
    form.reset();
    const std::string programFile = surface.programFile;
    surface = MemorySurface();
    surface.programFile = programFile;
    return start();
}

void FormTest::confirm() {
    form->dispatch(FormEvent::Clicked, ControlId::Ok);
}

// For example, "[A]" and "k=1" give "[A]\r\nk=1\r\n"; no lines give "".
std::string crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}
