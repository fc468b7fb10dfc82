// The operator's scenarios every front end's form runs, with the texts from the core's headers.
#pragma once

#include "controlid.h"

#include <ostream>
#include <string>
#include <vector>

// An operator at one front end's settings form, started on a fresh copy of the sample transcoder
// directory (examples/transcoder). Texts are GBK.
class FormOperator {
  public:
    virtual ~FormOperator() = default;
    // Types text into edit id, replacing what it holds.
    virtual void type(ControlId id, const std::string& text) = 0;
    // Clicks check box id.
    virtual void tick(ControlId id) = 0;
    // Picks entry index of selector id, answering each question Yes or No; the questions asked.
    virtual std::vector<std::string> pick(ControlId id, int index, bool yes) = 0;
    // Clicks "设定"; the messages shown.
    virtual std::vector<std::string> confirm() = 0;
    virtual std::string text(ControlId id) = 0;
    virtual bool checked(ControlId id) = 0;
    virtual int selection(ControlId id) = 0;
    // The bytes of the sample's rovex.ini.
    virtual std::string rovexIni() = 0;
};

// A market selector's group on the sample: an edit and a check box of the group, and what the
// edit shows for the first and for the second market.
struct MarketSwitchCase {
    const char* name;
    ControlId selector;
    ControlId groupEdit;
    ControlId groupCheck;
    const char* firstValue;
    const char* secondValue;
};

// One case per market selector.
const std::vector<MarketSwitchCase>& marketSwitchCases();
inline std::ostream& operator<<(std::ostream& out, const MarketSwitchCase& c) {
    return out << c.name;
}

// Typing outside the group survives a market switch; a change inside it asks first (No: the
// selector goes back and the typing stays; Yes: the other market's values), a tick as well as
// typing; a mode selector keeps the typing too; the save stores what was typed and nothing that
// was dropped.
void runMarketSwitch(const MarketSwitchCase& c, FormOperator& form);
