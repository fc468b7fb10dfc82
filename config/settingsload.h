// The loading pass: fills the form's fields from rovex.ini and the gateway file at start-up.
#pragma once

#include "mobject.h"
#include "settingsfields.h"

struct ReadStamps;

// What the loading pass could open. A file that cannot be opened or parsed is skipped silently
// and the fields it would fill keep their values.
struct LoadReport {
    bool rovexOpened = false;
    bool gatewayOpened = false;
    // rovex.ini's opening: 1, or the code of its failure (MINI_ERR_* or the file layer's; a
    // missing file gives the system's "not found" code, see rovexMissing).
    MRESULT rovexResult = 1;
    bool rovexMissing = false;
    // rovex.ini reads as UTF-8 (MGbkLooksLikeUtf8); known only when reads were recorded.
    bool rovexUtf8 = false;
};

// Reads rovex.ini (the first market of every per-market group, market count "3") and then
// ..\syscfg\cfg\l2.ini, relative to the current directory. Writes nothing. With reads, the
// version of each file read is recorded (openRecorded). Afterwards the three market selectors
// stand on their first market even when rovex.ini is missing or unreadable, so that a save writes
// the rows typed into their groups (a missing rovex.ini is then created with those sections).
LoadReport loadSettingsFiles(SettingsFields& fields, ReadStamps* reads = nullptr);
