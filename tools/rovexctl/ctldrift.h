// rovexctl's diff: the transcoders whose settings drifted from a reference.
// The reference is another directory's settings or a document's.
#pragma once

#include "ctlcommon.h"

#include <optional>
#include <string>
#include <vector>

// What the directories are compared with: a value for each setting it names, by the setting's
// place in settingDefs().
struct Reference {
    std::string name; // the directory, or the document's file ("standard input" for -)
    std::vector<std::optional<Edit>> values;
};

// The reference of a document (--against) or of a directory (every setting). false, with the
// reason said, when it cannot be read.
bool referenceOfDocument(const std::string& file, Reference& reference);
bool referenceOfDirectory(const std::string& dir, Reference& reference);

// The settings of dir that differ from the reference's, with both values; kExitDifferences when
// there are any. With --json the comparison is put in doc (null when dir cannot be read).
int diffDirectory(const std::string& dir, const Reference& reference, const Options& options,
                  Json& doc);
// The reference directory's own place in the output: nothing differs from itself.
void reportReference(const Reference& reference, const Options& options, Json& doc);
