// How the tests' failure messages show the core's values: a control id as its resource number.
#pragma once

#include "controltable.h"

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, ControlId id) {
    return out << idNumber(id);
}
