// rovexctl's entry: the arguments as UTF-8 (Windows gives them as UTF-16 to wmain).
#include "ctlcommands.h"
#include "ctlsystem.h"

#include <exception>
#include <string>
#include <vector>

namespace {
// Nothing should throw; if something does (memory), the operator gets a message, not an abort.
int guarded(std::vector<std::string> args) {
    try {
        return runRovexctl(std::move(args));
    } catch (const std::exception& error) {
        writeErr(std::string("rovexctl: ") + error.what() + "\n");
        return kExitWriteFailed;
    }
}
} // namespace

#ifdef _WIN32
#include "ctltext.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(wideToUtf8(argv[i]));
    return guarded(std::move(args));
}
#else
int main(int argc, char** argv) {
    return guarded(std::vector<std::string>(argv, argv + argc));
}
#endif
