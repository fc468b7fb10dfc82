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

// Output that did not arrive (a full disk, a closed stream) is a failure like a file that could
// not be written: a script must not take a lost or cut document for the whole one.
int run(std::vector<std::string> args) {
    guardStandardStreams();
    const int code = guarded(std::move(args));
    std::string why;
    if (finishOutput(why))
        return code;
    writeErr("rovexctl: standard output: " + why + "\n");
    return worseExit(code, kExitWriteFailed);
}
} // namespace

#ifdef _WIN32
#include "ctltext.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(wideToUtf8(argv[i]));
    return run(std::move(args));
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
