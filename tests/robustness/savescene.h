// A transcoder directory on disk with its three written files, and the operator's steps that
// save all of them through the settings form.
#pragma once

#include "memorysurface.h"
#include "settingsform.h"
#include "testfiles.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Relative path (below the scene's root) -> bytes of every regular file.
typedef std::map<std::string, std::string> FileSet;

// The files a save writes, relative to the scene's root: rovex.ini, the Shenzhen Level-2 driver's
// settings file and the gateway file.
extern const char* const kWrittenFiles[3];
// Read by a save, never written.
extern const char* const kNetdrvFile;

// The confirm command's failure message (kSavedMessage, settingsform.h, is its success).

enum class SceneKind {
    Existing, // every file exists
    Fresh,    // rovex.ini and netdrv.ini only: the driver settings file and ..\syscfg\cfg are new
    Saved,    // every file as a save of kTypingA left it: saving kTypingA again changes no byte
};

// Control id and the text the operator types into it.
struct TypedText {
    ControlId id;
    const char* text;
};
typedef std::vector<TypedText> Typing;

// Two different sets of edits; each changes something in every written file.
extern const Typing kTypingA;
extern const Typing kTypingB;

class SaveScene {
  public:
    // Makes a scratch root (on /dev/shm when it exists, so the many fsyncs stay cheap) with the
    // program directory bin/ beside syscfg/.
    explicit SaveScene(SceneKind kind);
    SaveScene(const SaveScene&) = delete;
    SaveScene& operator=(const SaveScene&) = delete;

    // Removes everything below the root and writes the scene's starting files.
    void reset() const;
    // The starting files.
    const FileSet& initial() const { return m_initial; }
    // Every regular file below the root now.
    FileSet snapshot() const;
    // Full path of a file below the root.
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    std::string programFile() const { return m_root + "/bin/ROVEXSet.exe"; }

  private:
    testfiles::ScratchDir m_scratch;
    std::string m_root;
    FileSet m_initial;
};

// Opens the form as the operator does (initialisation with the loading pass), chooses "深交所"
// as the Level-2 source and types the edits. The form is then ready for its confirm command.
void prepareForm(SettingsForm& form, MemorySurface& surface, const Typing& typing);
// Types the edits into the surface's controls.
void typeInto(MemorySurface& surface, const Typing& typing);

// The bytes of relative in files, or nothing when it is absent.
std::optional<std::string> fileIn(const FileSet& files, const std::string& relative);
