// rovexctl's show, get and check: every market of every group as the form shows it.
#pragma once

#include "controlid.h"
#include "ctlcommon.h"
#include "settingsbatch.h"
#include "settingstable.h"

#include <string>
#include <vector>

// The groups that show one market at a time (kBatchGroups, batchGroupIndex).
constexpr int kGroupCount = kBatchGroupCount;

// Makes dir the current directory; false, with the reason said, when it cannot.
bool enterDirectory(const std::string& dir);
// The setting a field problem of the form names, given the market each group shows.
const SettingDef* settingOfControl(ControlId id, const int view[kGroupCount]);

// The commands, for one directory; each returns its exit code. The text output is written at
// once; with --json the directory's document is put in doc (left null when there is none).
int showDirectory(const std::string& dir, const Options& options, Json& doc);
int getDirectory(const std::string& dir, const std::vector<const SettingDef*>& defs,
                 const Options& options, Json& doc);
int checkDirectory(const std::string& dir, const Options& options, Json& doc);
