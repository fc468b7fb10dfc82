// rovexctl's show, get and check: every market of every group as the form shows it.
#pragma once

#include "controlid.h"
#include "ctlcommon.h"
#include "ctlsettings.h"
#include "settingsbatch.h"
#include "settingstable.h"

#include <cstddef>
#include <string>
#include <vector>

// The groups that show one market at a time (kBatchGroups, batchGroupIndex).
constexpr int kGroupCount = kBatchGroupCount;

// Every market of every group as the form shows it (the core's reading), looked up by rovexctl's
// settings.
struct Snapshot : EveryMarket {
    const SettingsFields& of(const SettingDef& def) const {
        return EveryMarket::of(*def.row, def.market);
    }
};

// Reads every setting of the transcoder in dir, which it makes the current directory, through
// the editing core's session as show does. false, with the reason said, when dir or one of its
// files cannot be read.
bool readDirectory(const std::string& dir, Snapshot& snapshot);

// Makes dir the current directory; false, with the reason said, when it cannot.
bool enterDirectory(const std::string& dir);

// text and the blanks that fill it to width columns of a terminal (one at least).
std::string padded(const std::string& text, std::size_t width);

// The commands, for one directory; each returns its exit code. The text output is written at
// once; with --json the directory's document is put in doc (left null when there is none).
int showDirectory(const std::string& dir, const Options& options, Json& doc);
int getDirectory(const std::string& dir, const std::vector<const SettingDef*>& defs,
                 const Options& options, Json& doc);
int checkDirectory(const std::string& dir, const Options& options, Json& doc);
