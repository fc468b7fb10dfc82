// rovexctl's masked passwords: the mask a document gives in place of a password, and a change's
// file texts with their passwords masked.
#pragma once

#include "ctlcommon.h"
#include "ctlsettings.h"
#include "settingsbatch.h"

#include <string>
#include <vector>

// Whether value, a member of a document for def, is the mask: a password left as it is. A
// password whose text is the mask itself is given in hex ({"hex": ...}).
bool isMask(const SettingDef& def, const Json& value);
// The mask a masked document gives for every password, empty or not.
Json maskJson();

// A changed file's lines before and after, decoded as the diff shows them (UTF-8, a CR kept at
// the end of a CR LF line), with every password masked as history show masks them.
struct MaskedLines {
    std::vector<std::string> before;
    std::vector<std::string> after;
};
std::vector<MaskedLines> maskedLines(const std::vector<BatchFile>& files);

// Lines joined, each ending with LF.
std::string joinedLines(const std::vector<std::string>& lines);
