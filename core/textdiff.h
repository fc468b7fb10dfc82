// Unified diff of two texts, line by line: rovexctl's dry runs and the history of saves.
#pragma once

#include <string>
#include <vector>

// The lines of text split at LF (a CR before it stays on the line); no last empty line.
std::vector<std::string> splitLines(const std::string& text);

// The unified diff (three lines of context) from before to after under the two header names;
// empty when the lines are equal. Each line of output ends with LF.
std::string unifiedDiff(const std::string& beforeName, const std::string& afterName,
                        const std::vector<std::string>& before,
                        const std::vector<std::string>& after);
// The same diff of before and after, each line shown as the line of the same place in
// beforeShown or afterShown (a password masked, say: two lines that differ still show as a
// change). The shown vectors have the sizes of before and after.
std::string unifiedDiff(const std::string& beforeName, const std::string& afterName,
                        const std::vector<std::string>& before,
                        const std::vector<std::string>& after,
                        const std::vector<std::string>& beforeShown,
                        const std::vector<std::string>& afterShown);
