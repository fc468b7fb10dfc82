// rovexctl's few operating-system calls: directories, input files and the standard streams.
#pragma once

#include <string>

// Paths and texts here are UTF-8 (Windows converts them to UTF-16 for its W functions).

// The directory that holds the running program, ending without a separator; empty if unknown.
std::string programDirectory();
bool isDirectory(const std::string& path);
// The current directory; empty if unknown.
std::string currentDirectory();
// Makes path the current directory; false when it cannot.
bool changeDirectory(const std::string& path);
// The whole content of path, or of the standard input for "-". false when it cannot be read.
bool readInput(const std::string& path, std::string& bytes);

// Call first: a standard stream that is closed gets the null device, so that no file rovexctl
// opens takes its number (output meant for the terminal would land in it). A closed standard
// output counts as an output failure (finishOutput).
void guardStandardStreams();

// UTF-8 text to the standard output or error. A Windows console gets the characters through its
// wide interface, so Chinese shows whatever its code page; pipes and files get UTF-8. A failure
// of the standard output is remembered for finishOutput.
void writeOut(const std::string& text);
void writeErr(const std::string& text);

// Call last: flushes and closes the standard output. true when everything written reached it;
// false when a write, the flush or the close failed, or it was closed from the start, with the
// reason in why. writeErr still works afterwards; writeOut must not be called.
bool finishOutput(std::string& why);
