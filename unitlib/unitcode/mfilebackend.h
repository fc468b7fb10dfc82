// Internal seam between the file unit's common part and its platform backends (POSIX, Win32).
#pragma once

#include "mfilefault.h"

// Asks the installed fault hook about op on path. 0 lets the operation run; otherwise the
// platform error number to fail it with, exactly as if the system had refused it (the caller
// returns MSystemError of it). Every backend call asks this first. path is the operation's
// path: null for an operation on an open file, the target (to) for Rename, the file whose
// permissions are copied for Permissions.
int MFileFault(MFileOp op, const char* path);
