// The operator's guide's tables of settings, written from the control and settings tables.
#pragma once

#include <string>
#include <vector>

// The guide with every settings table between its markers written anew from the form's
// controls and the settings table: a row per control of the group (a row per market layout
// where the layouts store it apart), its label, where it is stored and rovexctl's name. Each
// row keeps the description its label had in the guide. Problems (a group without its markers,
// a marker naming no group, a row without a description) are added to problems; the text is
// still written.
std::string writeGuideTables(const std::string& guide, std::vector<std::string>& problems);
