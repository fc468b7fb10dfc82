// rovexctl's set and apply: the core's batch change, and its outcome in rovexctl's words.
#pragma once

#include "ctlcommon.h"

#include <string>
#include <vector>

// Applies edits to the transcoder in dir as the form would save them (a dry run writes
// nothing); the exit code. With --json the outcome is put in doc (null when it failed).
int changeSettings(const std::string& dir, const std::vector<Edit>& edits, const Options& options,
                   Json& doc);
