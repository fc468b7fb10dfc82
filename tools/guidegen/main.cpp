// guidegen: writes the settings tables of the operator's guide from the form's own tables.
// Usage: guidegen [--check] GUIDE.md. With --check it writes nothing and exits 1 when the guide
// is not what it would write, or when a table has a problem.
#include "guidetables.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: guidegen [--check] GUIDE.md\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "guidegen: cannot read %s\n", path);
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::vector<std::string> problems;
    const std::string written = writeGuideTables(text.str(), problems);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "guidegen: %s: %s\n", path, problem.c_str());
    if (check) {
        if (written != text.str()) {
            std::fprintf(stderr,
                         "guidegen: %s: the settings tables are not current; run "
                         "scripts/guide.sh\n",
                         path);
            return 1;
        }
        return problems.empty() ? 0 : 1;
    }
    if (written != text.str()) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << written;
        if (!out.flush()) {
            std::fprintf(stderr, "guidegen: cannot write %s\n", path);
            return 1;
        }
    }
    return problems.empty() ? 0 : 1;
}
