// Small helpers every test uses: data paths, scratch directories, running twk.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

std::string data_path(const std::string& name) { return std::string(TWK_TEST_DATA) + "/" + name; }

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the trailing XXXXXX in place with a unique suffix and creates that
    // directory, so the edited pattern becomes the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "twk-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps remove_all from throwing inside a destructor; a directory that
    // cannot be removed is simply left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Reads a child's output to its end, then waits for it.
static RunResult collect_child(int fd, pid_t pid)
{
    RunResult result;
    char buffer[65536];
    ssize_t n;
    // The loop ends at end of file or on a read error; end of file comes only once every copy of
    // the pipe's write end is closed, so callers close theirs before calling.
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported as 128 plus the signal number, as a shell does:
    // signal 9 gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult run_twk(const std::vector<std::string>& args, const std::string& lang)
{
    return run_program(TWK_BINARY, args, lang);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& lang)
{
    RunResult result;
    int fds[2];
    // On failure the result keeps exit_code -1 and empty output.
    if (pipe(fds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 both become the pipe's write end, so the child's output and errors
    // arrive interleaved in one string.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Standard input comes from /dev/null, so a child that reads input sees end of file at once
    // instead of waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // LC_ALL and LC_MESSAGES take precedence over LANG, so every inherited locale variable is
        // dropped and lang alone decides the language.
        if (entry.rfind("LANG=", 0) == 0 || entry.rfind("LC_ALL=", 0) == 0 || entry.rfind("LC_MESSAGES=", 0) == 0)
            continue;
        env_strings.push_back(entry);
    }
    env_strings.push_back("LANG=" + lang);
    std::vector<char*> envp;
    // envp and argv point into the strings' buffers, so env_strings and argv_strings must outlive
    // the spawn call.
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the parent would still hold a write end, and collect_child would never
    // reach end of file.
    close(fds[1]);
    // posix_spawnp returns its error instead of setting errno; the result keeps exit_code -1.
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    return collect_child(fds[0], pid);
}

// Runs body in a forked child once setup (run in the child) succeeded; the
// result is body's return value and its text, or CHILD_SETUP_FAILED.
static RunResult run_in_child(const std::function<bool()>& setup, const std::function<int(std::string&)>& body)
{
    RunResult result;
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    // Pending stdio buffers are flushed before fork, so text not yet written is not written twice,
    // once by each process.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int code = CHILD_SETUP_FAILED;
        std::string text;
        if (setup())
            code = body(text);
        // Partial writes are resumed where they stopped; an error ends the loop and the rest of
        // the text is lost.
        for (size_t done = 0; done < text.size();) {
            ssize_t w = write(fds[1], text.data() + done, text.size() - done);
            if (w <= 0)
                break;
            done += static_cast<size_t>(w);
        }
        // _exit skips the exit handlers and stdio flushing inherited from the parent; only eight
        // bits survive as status, so 256 would arrive as 0.
        _exit(code & 0xFF);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    return collect_child(fds[0], pid);
}

RunResult run_with_file_size_limit(uint64_t limit, const std::function<int(std::string&)>& body)
{
    return run_in_child(
        [limit] {
            // As a shell starts a program: the programs themselves must turn
            // the limit's signal into a write error.
            signal(SIGXFSZ, SIG_DFL);
            struct rlimit rl {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            return setrlimit(RLIMIT_FSIZE, &rl) == 0;
        },
        body);
}

RunResult run_on_own_file_system(const std::string& folder, bool read_only, uint64_t bytes,
                                 const std::function<int(std::string&)>& body)
{
    // The reference captures stay valid because the setup runs during run_in_child, before this
    // call returns.
    return run_in_child(
        [&] {
            // Mounts made in a namespace of the child's own, kept from the
            // rest of the system, end with it.
            std::string size = "size=" + std::to_string(bytes);
            // Making / recursively private first keeps the tmpfs mount from reaching the parent's
            // namespace; the && chain stops at the first failed step, and the child then exits
            // with CHILD_SETUP_FAILED.
            return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount("tmpfs", folder.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, size.c_str()) == 0;
        },
        body);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" in "aaa" gives 2; an empty part
    // gives text.size() + 1.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}
