// Runs rovexctl as a child process in a scratch copy of the sample transcoder directory.
#pragma once

#include "testfiles.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct CtlRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Where the program's standard output goes: a file, read back into CtlRun::out; /dev/full, where
// every write fails for want of space; or nowhere (closed).
enum class CtlStdout { Captured, Full, Closed };

// Runs the program with args (without its name) and stdinBytes as its standard input.
CtlRun runCtl(const std::vector<std::string>& args, const std::string& stdinBytes = "",
              CtlStdout stdoutTo = CtlStdout::Captured);

// A copy of examples/transcoder in a new temporary folder; removed by the destructor.
class SampleCopy {
  private:
    testfiles::ScratchDir m_scratch; // first: root and bin name it; removed last

  public:
    SampleCopy();
    ~SampleCopy();
    SampleCopy(const SampleCopy&) = delete;
    SampleCopy& operator=(const SampleCopy&) = delete;

    std::filesystem::path root;
    std::filesystem::path bin; // the program directory (--dir)

    // Files relative to bin ("../syscfg/cfg/l2.ini" included); read gives "" for a missing
    // file, write throws when it cannot write.
    std::string read(const std::string& name) const;
    void write(const std::string& name, const std::string& bytes) const;
    // Every file under root: its bytes and time stamp.
    typedef testfiles::DirState State;
    State state() const;
    // Sets every file's time stamp an hour back, so that a rewrite shows.
    void ageFiles() const;
};

// The text with every occurrence of from replaced by to; fails the test when from is absent.
std::string replaced(const std::string& text, const std::string& from, const std::string& to);

// What a case of a command-line table expects of the files under the sample's root.
enum class Files { Untouched, Changed, Any };

// Runs args (already naming the sample's folder) with input on sample, whose files are aged
// first, and checks what every table checks: the exit code, the texts stdout and stderr hold,
// no stdout on a failure (exit 3, problems reported with the values shown, and the JSON document
// of a save that failed part way excepted), and the
// files untouched (bytes and times) or changed. The run, for the case's own checks.
CtlRun runCtlCase(const SampleCopy& sample, const std::vector<std::string>& args,
                  const std::string& input, int exitCode, const std::vector<std::string>& outHas,
                  const std::vector<std::string>& errHas, Files files);
