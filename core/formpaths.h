// Path arithmetic of the settings form: its program directory and the driver picker's paths.
#pragma once

#include "configfiles.h" // programDirOf: the folder of a path, which a save needs as well

#include <string>

// Paths are GBK bytes: a separator byte that is the second byte of a double-byte character is
// part of that character, never a separator.

// The path of file relative to the directory dir, both absolute: "." or ".." steps and the
// rest, with the separator of their kind ("\" for paths with a drive letter or a UNC root, where
// names compare without regard to ASCII letter case; "/" for POSIX paths). Empty when there is
// none: another drive or share, paths of different kinds, or a path that is not absolute.
std::string relativePath(const std::string& dir, const std::string& file);

// The driver path of a chosen driver library: relative to programDir, with a leading "." and
// "/" separators (./drv/l2drv.dll, ../l2drv.dll); file itself, unchanged, when there is no
// relative path (another drive or share), as the transcoder loads a library by an absolute path
// as well.
std::string driverPathFor(const std::string& programDir, const std::string& file);
