// The settings form's window as data: group boxes, controls, labels and selector entries.
#pragma once

#include "controlid.h"
#include "settingstable.h"
#include "tablerows.h"

// A rectangle in dialog units (x, y, width, height), as in a dialog resource.
struct DluRect {
    int x;
    int y;
    int w;
    int h;
};

enum class ControlKind { Edit, Selector, CheckBox, PushButton, DefaultButton };

// Control flags.
enum : unsigned {
    kControlDigits = 1,   // the edit accepts only digits as typed
    kControlMasked = 2,   // the edit shows a mask character for each character
    kControlReadOnly = 4, // made read-only by the form's initialisation
    kControlHidden = 8,   // hidden when the form is created
};

struct GroupBoxDef {
    const char* caption; // GBK
    DluRect rect;
};

// The group boxes, by their index in kGroupBoxes.
enum GroupBoxIndex : int {
    kNoGroup = -1, // a control outside the groups
    kGroupOpenClose = 0,
    kGroupData,
    kGroupLevel1,
    kGroupProxy,
    kGroupLevel2,
    kGroupService,
    kGroupNetwork,
    kGroupNotice,
};

// The exchange place of a button, which moves no field.
constexpr int kNotExchanged = -1;

// One control of form resource 102 with the label beside it. For buttons and check boxes text
// is the caption and there is no label (labelRect is empty); for edits and selectors text is
// the label's text. labelId is the label's own id, ControlId::None when it has none. exchange
// is the control's place in the form's exchange (0 first), which moves its setting's field: a
// refused control stops the exchange, so the order decides which fields a refusal keeps.
struct ControlDef {
    ControlId id;
    ControlKind kind;
    GroupBoxIndex group;
    const char* text;
    ControlId labelId;
    DluRect labelRect;
    DluRect rect;
    unsigned flags;
    int exchange;
};

// Entries of one drop-down list, index 0 first (their texts are entries[i].text), in the order
// the initialisation fills them.
struct SelectorDef {
    ControlId id;
    const Choice* entries;
    int count;
};

// Form resource 102.
extern const char* const kFormCaption; // "TolvarL2数据转码机设定程序(B016)"
constexpr int kFormWidth = 451;        // dialog units
constexpr int kFormHeight = 364;
extern const char* const kFormFontName; // "宋体"
constexpr int kFormFontPoints = 9;

// About form, resource 100.
extern const char* const kAboutCaption; // "关于 ROVEXSet"
extern const char* const kAboutText;    // "TolvarL2数据转码机设定程序(B004)"
extern const char* const kAboutOk;      // "确定"
constexpr int kAboutWidth = 235;
constexpr int kAboutHeight = 55;

// String resource 101, the system-menu entry, and its command id.
extern const char* const kAboutMenuText; // "关于 ROVEXSet(&A)..."
constexpr int kAboutCommandId = 16;
// String resource 103, the system-menu entry of the history window before About, and its
// command id (system commands are multiples of 16).
extern const char* const kHistoryMenuText; // "历史版本(&H)..."
constexpr int kHistoryCommandId = 48;

// In the order of GroupBoxIndex.
extern const TableRows<GroupBoxDef> kGroupBoxes;
// Every control, in tab order (the order in which the window creates them).
extern const TableRows<ControlDef> kControls;
// The seven drop-down lists, in the order the initialisation fills them.
extern const TableRows<SelectorDef> kSelectors;

// Labels of the Level-2 group that change with its market: Shanghai names a data source by
// address and ports, Shenzhen a driver and the upstream source its settings file names.
struct Level2LabelDef {
    ControlId id;
    const char* shanghai;
    const char* shenzhen;
};
extern const TableRows<Level2LabelDef> kLevel2Labels;

// The row of id in kControls, or null.
const ControlDef* findControl(ControlId id);
// The entries of selector id, or null.
const SelectorDef* findSelector(ControlId id);
