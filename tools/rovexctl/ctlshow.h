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

// The commands, for one directory; each returns its exit code.
int showDirectory(const std::string& dir, const Options& options);
int getDirectory(const std::string& dir, const std::vector<const SettingDef*>& defs,
                 const Options& options);
int checkDirectory(const std::string& dir, const Options& options);
