// The id of every control of the settings form: the one name each id has everywhere.
#pragma once

// The id of every control of form resource 102 and of the labels that carry one: the one name
// each id has everywhere. The values are the resource ids of the form; both come from the
// control's row in formcontrols.def.
enum class ControlId : int {
    None = -1, // a label without an id of its own (IDC_STATIC)
#define ROVEX_CONTROL(id, number, ...) id = number,
#define ROVEX_LABEL(id, number) id = number,
#include "formcontrols.def"
};

// The resource id as the platforms' window functions take it.
constexpr int idNumber(ControlId id) {
    return static_cast<int>(id);
}
