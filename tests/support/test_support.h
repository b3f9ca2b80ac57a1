// Small helpers every test uses: data paths, scratch directories, running twk.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Path of a file under tests/data.
std::string data_path(const std::string& name);

// A fresh, empty directory removed when the object goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct RunResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error, interleaved
};

// Runs the twk binary with the arguments (no shell) and an environment
// language of lang ("C" unless given), capturing its output.
RunResult run_twk(const std::vector<std::string>& args, const std::string& lang = "C");
// The same for any program, found through PATH when the name has no '/'.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& lang = "C");

// Runs body in a forked child whose files may not grow past limit bytes,
// with the limit's signal (SIGXFSZ) at its default action, as a shell
// leaves it: a write beyond the limit ends the child unless the program run
// (or body, for code run in the child itself) ignores the signal, as both
// programs do; then it fails with EFBIG, as on a full disk. The result is
// body's return value (0..255) and whatever it put in its text.
RunResult run_with_file_size_limit(uint64_t limit, const std::function<int(std::string&)>& body);
// Runs body in a forked child that sees a file system of its own over
// folder: an empty tmpfs of bytes (whole pages), read-only when asked. Only
// the child sees it, and it ends with the child. The exit code is
// CHILD_SETUP_FAILED where the child may not mount (not root): the test
// shows as skipped.
RunResult run_on_own_file_system(const std::string& folder, bool read_only, uint64_t bytes,
                                 const std::function<int(std::string&)>& body);
// The exit code of a child whose limit or file system could not be set up.
constexpr int CHILD_SETUP_FAILED = 255;

std::string read_file(const std::string& path);
// How many times part occurs in text (overlapping occurrences included).
size_t count_of(const std::string& text, const std::string& part);
void write_file(const std::string& path, const std::string& content);
