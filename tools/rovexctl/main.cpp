// rovexctl's entry: the arguments as UTF-8 (Windows gives them as UTF-16 to wmain).
#include "ctlcommands.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include "ctltext.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(wideToUtf8(argv[i]));
    return runRovexctl(std::move(args));
}
#else
int main(int argc, char** argv) {
    return runRovexctl(std::vector<std::string>(argv, argv + argc));
}
#endif
