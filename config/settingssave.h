// The saving pass: writes the form's fields into rovex.ini, the driver settings file and l2.ini.
#pragma once

#include "mobject.h"
#include "saveplan.h"
#include "settingsfields.h"

#include <functional>
#include <string>
#include <vector>

struct SettingRow;

// Failure bits of the saving pass's status; 0 means every file it set out to write holds the
// fields. A bit is set when that file could not be created, opened, parsed, written into or
// saved completely.
enum : int {
    kSaveRovexFailed = 1,   // rovex.ini (its driver and MKTDT steps are then skipped too)
    kSaveDriverFailed = 2,  // driver settings file, written only while the Level-2 group
                            // shows "深交所" with a non-empty driver path; also such a path
                            // whose last name is ".", ".." or none (it ends with a separator),
                            // naming no file, or one naming another settings file of the
                            // transcoder (isTranscoderSettingsFile)
    kSaveGatewayFailed = 4, // ..\syscfg\cfg\l2.ini
    // The guard found a file changed by another program: that file and every file after it
    // were not written (their own bits stay clear).
    kSaveChangedMeanwhile = 8,
};

// Shows a warning to the operator and returns once it was seen; the pass then goes on.
using SaveWarning = std::function<void(const std::string& text)>;

// Asked right before the file at path (as the pass names it) is replaced, once its new bytes are
// flushed (or before an in-place rewrite): false when a file changed on the disk since the
// caller last checked, so nothing more may be written. A file whose bytes stay is not asked for.
using SaveGuard = std::function<bool(const std::string& path)>;

// A file the saving pass set out to write and could not: its path (as the pass names it) and
// the code of the step that failed (the file layer's or the INI document's; 0 when no code
// tells, as for a driver path that names no file).
struct SaveFileFailure {
    std::string path;
    MRESULT code = 0;
};

// The value the saving pass writes for row from fields, by the row's kind: a text as it stands,
// a flag "1" or "0", an integer in decimal, a selector's entry by its code. false when it writes
// nothing for the row: a Constant, or a row tied to a selector that has no entry chosen.
bool savedValue(const SettingRow& row, const SettingsFields& fields, std::string& value);
// Where the saving pass writes row from fields: the file, as the passes name it, and the section.
// false when it writes the row nowhere for the markets fields show: a row of no file or of another
// market, or a driver row without a driver settings file of the driver's own.
bool savedPlace(const SettingRow& row, const SettingsFields& fields, std::string& path,
                const char*& section);

// The files the saving pass sets out to write for fields, as it names them, in its order: the
// driver settings file (Shenzhen Level-2 shown with a driver path naming a file), rovex.ini, the
// gateway file.
std::vector<std::string> savedFilePaths(const SettingsFields& fields);

// The MKTDT path warning, shown while rovex.ini is still unwritten.
extern const char* const kMktdtPathWarning;

// Runs the pass relative to the current directory: the driver settings file (Shenzhen Level-2
// only), rovex.ini, then the gateway file, which is written anew (its old content is replaced
// in one step, so a failed save leaves it whole). Each file gets its rows of the settings table
// in table order (settingstable.h); a driver settings file the pass creates gets section SRV's
// seeds first, and a set MKTDT switch seeds MKTDTCONFIG. Only the market each group shows is
// written; a selector without an entry leaves its keys as stored. A missing rovex.ini is written
// new. The status collects the failure bits above; no failure stops the pass, but once the guard
// (when given) says no, no further file is written. Each file that failed is added to failures
// when given (a file the guard kept from being written is not).
int saveSettingsFiles(const SettingsFields& fields, const SaveWarning& warn,
                      const SaveGuard& guard = SaveGuard(),
                      std::vector<SaveFileFailure>* failures = nullptr);

// Puts each file of contents in place, in order, relative to the current directory: its bytes
// written as the saving pass writes a document (MIniFile::SaveBytes: whole or not at all, its
// folder made when missing), or the file removed. The guard, when given, is asked right before
// each file is replaced or removed; once it says no, nothing more is written
// (kSaveChangedMeanwhile). A file that cannot be put in place sets the bit of its kind:
// kSaveRovexFailed for rovex.ini, kSaveGatewayFailed for the gateway file, kSaveDriverFailed for
// any other, and the file is added to failures when given. Never with a stage set: a removal
// would reach the disk.
int saveFileContents(const std::vector<FileContent>& contents, const SaveGuard& guard = SaveGuard(),
                     std::vector<SaveFileFailure>* failures = nullptr);
