// The built window program started whole under the test's display, with a
// HOME and a program directory of its own holding a hostile file: its
// window must appear within the time limit, and it must end cleanly when
// that window is closed, leaving a settings file it may not replace as it
// was.
// gtest first: the X11 headers behind some FLTK headers define None and Bool.
#include "tests/gui/options_support.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "gui/file_guard.h"
#include "tests/gui/program_window.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

// Far above a sound start (a second or two under the sanitizers), far
// below the minutes a blocked or quadratic start takes.
constexpr double WINDOW_SECONDS = 60;
constexpr double END_SECONDS = 30;

std::string settings(int position)
{
    std::string n = std::to_string(position);
    return prefs_header + "[.]\n\nVersion:9073\nPositionX:" + n + "\nPositionY:" + n + "\nPositionW:" + n +
           "\nPositionH:" + n + "\n";
}

struct Folders {
    const TempFolder& program;
    const TempFolder& home;
    std::vector<std::string>& args;
    rlim_t& file_size_limit;  // 0: none; a full disk has one
};

struct StartCase {
    const char* name;
    std::function<void(Folders&)> prepare;
    // What must hold after the window was closed (may be empty).
    std::function<void(const TempFolder& program, const TempFolder& home)> after;
    // Run without the superuser's right to read any file, so that a file
    // of mode 200 cannot be read by it either.
    bool without_read_override = false;
    // Started and closed this many times, after checked once at the end.
    int starts = 1;
    // What happens while the window is shown (may be empty).
    std::function<void(const TempFolder& home)> before_close = nullptr;
};

// gtest shows a case by its name, not its bytes.
[[maybe_unused]] void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

std::string user_store(const TempFolder& home) { return home.file(".fltk/TarnwickTools/Tarnwick.prefs"); }

void write_user_store(const TempFolder& home, const std::string& text)
{
    std::filesystem::create_directories(home.file(".fltk/TarnwickTools"));
    std::ofstream(user_store(home), std::ios::binary) << text;
}

// Settings of some size: a limit just above it lets the old file be
// copied, not the settings written at exit.
std::string sizable_settings() { return many_prefs_keys(3000) + "Version:9073\n"; }

int stored_position_x(const std::string& path)
{
    std::string text = read_file(path);
    size_t at = text.find("PositionX:");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 10));
}

// Settings at the limits of what a start reads, which the save would pass:
// as many lines as a start takes, and values of 150 bytes that the toolkit
// writes back split into '+' lines, up to the size a start takes.
std::string settings_at_line_limit()
{
    std::string text = prefs_header + "[.]\n\nVersion:9073\nPositionX:10\n";
    for (size_t line = count_of(text, "\n"); line < PREFERENCES_LINE_LIMIT; ++line)
        text += "k" + std::to_string(line) + ":" + std::to_string(line) + "\n";
    return text;
}

std::string settings_of_long_values()
{
    std::string text = prefs_header + "[.]\n\nVersion:9073\nPositionX:10\n";
    for (int i = 0;; ++i) {
        std::string line = "k" + std::to_string(i) + ":" + std::string(150, 'v') + "\n";
        if (text.size() + line.size() > PREFERENCES_FILE_LIMIT)
            return text;
        text += line;
    }
}

// The settings after a start and close of each run: the file as it was,
// byte for byte, nothing set aside or left beside it, and the save refused
// on standard error with the start's reason, once a run.
void expect_settings_kept(const TempFolder& home, const std::string& text, int runs)
{
    std::string kept = read_file(user_store(home));
    EXPECT_TRUE(kept == text) << kept.size() << " bytes kept of " << text.size();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file(".fltk/TarnwickTools")), {}), 1);
    EXPECT_EQ(count_of(read_file(home.file("output.txt")),
                       "Settings not saved to " + user_store(home) +
                           " (over 1 MiB or 10000 lines): the file there is as it was.\n"),
              static_cast<size_t>(runs))
        << read_file(home.file("output.txt"));
}

const StartCase start_cases[] = {
    {"LongGroupLineInTheSettingsBesideTheProgram",
     [](Folders& f) {
         f.program.write("Tarnwick.ini", prefs_header + "[./" + std::string(150, 'g') + "]\nPositionX:10\n");
     },
     [](const TempFolder& program, const TempFolder&) {
         EXPECT_EQ(read_file(program.file("Tarnwick.ini.refused")).substr(prefs_header.size(), 4), "[./g");
         EXPECT_GE(stored_position_x(program.file("Tarnwick.ini")), 0);
     }},
    {"LongGroupLineInALanguageFile",
     [](Folders& f) {
         f.program.write("long.lang",
                         prefs_header + "[.]\n\nProgram:Tarnwick\n[./" + std::string(150, 'g') + "]\nk:v\n");
     },
     [](const TempFolder& program, const TempFolder&) {
         EXPECT_TRUE(std::filesystem::exists(program.file("long.lang")));
     }},
    {"GroupOutsideTheRootInTheUsersStore", [](Folders& f) { write_user_store(f.home, prefs_header + "[abc]\nk:v\n"); },
     [](const TempFolder&, const TempFolder& home) {
         EXPECT_TRUE(std::filesystem::exists(user_store(home) + ".refused"));
     }},
    {"LargestSavedGeometry", [](Folders& f) { f.program.write("Tarnwick.ini", settings(2147483647)); },
     [](const TempFolder& program, const TempFolder&) {
         int x = stored_position_x(program.file("Tarnwick.ini"));
         EXPECT_TRUE(x >= 0 && x < 1280) << x;
     }},
    {"SmallestSavedGeometry", [](Folders& f) { f.program.write("Tarnwick.ini", settings(-2147483647 - 1)); },
     [](const TempFolder& program, const TempFolder&) {
         int x = stored_position_x(program.file("Tarnwick.ini"));
         EXPECT_TRUE(x >= 0 && x < 1280) << x;
     }},
    {"FifoGivenAsAFile",
     [](Folders& f) {
         ASSERT_EQ(mkfifo(f.program.file("fifo.img").c_str(), 0600), 0);
         f.args.push_back(f.program.file("fifo.img"));
     },
     nullptr},
    {"FifoNamedAsALanguageFile",
     [](Folders& f) { ASSERT_EQ(mkfifo(f.program.file("fifo.lang").c_str(), 0600), 0); }, nullptr},
    {"LinkToDevZeroNamedAsALanguageFile",
     [](Folders& f) { ASSERT_EQ(symlink("/dev/zero", f.program.file("zero.lang").c_str()), 0); }, nullptr},
    {"SettingsOf300000Keys", [](Folders& f) { write_user_store(f.home, many_prefs_keys(4 << 20)); },
     [](const TempFolder&, const TempFolder& home) {
         EXPECT_EQ(read_file(user_store(home) + ".too-large").size(), many_prefs_keys(4 << 20).size());
         EXPECT_GE(stored_position_x(user_store(home)), 0);
     }},
    {"SettingsThatCannotBeReadAreNotWrittenOver",
     [](Folders& f) {
         write_user_store(f.home, settings(10));
         ASSERT_EQ(chmod(user_store(f.home).c_str(), 0200), 0);
     },
     [](const TempFolder&, const TempFolder& home) {
         ASSERT_EQ(chmod(user_store(home).c_str(), 0600), 0);
         EXPECT_EQ(read_file(user_store(home)), settings(10));
     },
     true},
    {"ReadOnlySettingsAreNotWrittenOver",
     [](Folders& f) {
         write_user_store(f.home, settings(10));
         ASSERT_EQ(chmod(user_store(f.home).c_str(), 0444), 0);
     },
     [](const TempFolder&, const TempFolder& home) { EXPECT_EQ(read_file(user_store(home)), settings(10)); }},
    {"ASaveCutShortLeavesTheOldSettings",
     [](Folders& f) {
         write_user_store(f.home, sizable_settings());
         f.file_size_limit = sizable_settings().size() + 16;
     },
     [](const TempFolder&, const TempFolder& home) {
         EXPECT_EQ(read_file(user_store(home)), sizable_settings());
         // Nothing left beside it.
         EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file(".fltk/TarnwickTools")), {}), 1);
         EXPECT_NE(read_file(home.file("output.txt"))
                       .find("Settings not saved to " + user_store(home) + " (" + strerror(EFBIG) +
                             "): the file there is as it was.\n"),
                   std::string::npos)
             << read_file(home.file("output.txt"));
     }},
    {"SettingsAtTheLineLimitStayWhenTheSaveWouldPassIt",
     [](Folders& f) { write_user_store(f.home, settings_at_line_limit()); },
     [](const TempFolder&, const TempFolder& home) { expect_settings_kept(home, settings_at_line_limit(), 2); },
     false, 2},
    {"LongValuesStayWhenTheToolkitWouldSplitThemPastTheLimit",
     [](Folders& f) { write_user_store(f.home, settings_of_long_values()); },
     [](const TempFolder&, const TempFolder& home) { expect_settings_kept(home, settings_of_long_values(), 2); },
     false, 2},
    {"SettingsWithoutVersionAreSetAsideBeforeTheSave",
     [](Folders& f) { write_user_store(f.home, prefs_header + "[.]\n\nScheme:2\nPositionX:10\n"); },
     [](const TempFolder&, const TempFolder& home) {
         EXPECT_EQ(read_file(user_store(home) + ".no-version"), prefs_header + "[.]\n\nScheme:2\nPositionX:10\n");
         EXPECT_NE(read_file(user_store(home)).find("\nVersion:"), std::string::npos);
     }},
    {"AHomeThatCannotBeWrittenIsSaidAtStartNotAtExit",
     [](Folders& f) { ASSERT_EQ(chmod(f.home.dir().c_str(), 0555), 0); },
     [](const TempFolder&, const TempFolder& home) {
         ASSERT_EQ(chmod(home.dir().c_str(), 0700), 0);
         EXPECT_FALSE(std::filesystem::exists(home.file(".fltk")));
         EXPECT_EQ(read_file(home.file("output.txt")).find("Settings not saved"), std::string::npos)
             << read_file(home.file("output.txt"));
     },
     true},
    {"AHomeThatBecameReadOnlyIsNamedWithTheSystemsReason", [](Folders&) {},
     [](const TempFolder&, const TempFolder& home) {
         ASSERT_EQ(chmod(home.dir().c_str(), 0700), 0);
         EXPECT_FALSE(std::filesystem::exists(home.file(".fltk")));
         EXPECT_NE(read_file(home.file("output.txt"))
                       .find("Settings not saved to " + user_store(home) + " (" + strerror(EACCES) +
                             "): no settings file was made.\n"),
                   std::string::npos)
             << read_file(home.file("output.txt"));
     },
     true, 1, [](const TempFolder& home) { ASSERT_EQ(chmod(home.dir().c_str(), 0555), 0); }},
    {"ASaveKeepsTheOwnerAndModeOfTheSettings",
     [](Folders& f) {
         write_user_store(f.home, settings(10));
         ASSERT_EQ(chmod(user_store(f.home).c_str(), 0640), 0);
         if (geteuid() == 0) {
             ASSERT_EQ(chown(user_store(f.home).c_str(), 12345, 12346), 0);
         }
     },
     [](const TempFolder&, const TempFolder& home) {
         EXPECT_NE(read_file(user_store(home)), settings(10));  // saved anew
         struct stat status {};
         ASSERT_EQ(stat(user_store(home).c_str(), &status), 0);
         EXPECT_EQ(status.st_mode & 07777, 0640u);
         if (geteuid() != 0)
             GTEST_SKIP() << "not root: the owner cannot be given away here";
         EXPECT_EQ(status.st_uid, 12345u);
         EXPECT_EQ(status.st_gid, 12346u);
     }},
};

// The exit status of a child that could not give up the superuser's read
// right: the case cannot be run here.
constexpr int NO_READ_OVERRIDE_DROP = 125;

// Starts the program with standard output and error added to output. In the
// child, before it runs: without the superuser's read right (bounding set,
// so the program run as root lacks it) and under a file size limit.
pid_t start_program(char* const* argv, char* const* envp, const std::string& output, bool without_read_override,
                    rlim_t file_size_limit)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
        _exit(127);
    if (without_read_override && geteuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
        _exit(NO_READ_OVERRIDE_DROP);
    if (file_size_limit) {
        // As a shell leaves it: the program itself must ignore the signal.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{file_size_limit, file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(argv[0], argv, envp);
    _exit(127);
}

// The child's environment: ours, with its own HOME; leaks are not what
// these runs look for (the X libraries keep memory for good).
std::vector<std::string> child_environment(const std::string& home)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    return env;
}

std::string describe_status(int status)
{
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

class ProgramStart : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no display (run under xvfb-run)";
    }
};

// Starts the program in the program folder, waits for its window, closes
// it and waits for the end: each step within its time limit.
void start_and_close(const StartCase& c, const TempFolder& program, const TempFolder& home,
                     std::vector<std::string> args, rlim_t file_size_limit)
{
    std::vector<std::string> argv_text = {program.file("Tarnwick"), "-E"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = child_environment(home.dir());
    std::vector<char*> envp;
    for (std::string& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string output = home.file("output.txt");
    pid_t pid = start_program(argv.data(), envp.data(), output, c.without_read_override, file_size_limit);
    ASSERT_GT(pid, 0);

    // Whatever happens below, the child does not outlive the test.
    struct Reaper {
        pid_t pid;
        bool ended = false;
        ~Reaper()
        {
            if (!ended) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};

    auto begin = std::chrono::steady_clock::now();
    bool shown = false;
    int status = 0;
    while (seconds_since(begin) < WINDOW_SECONDS) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaper.ended = true;
            if (WIFEXITED(status) && WEXITSTATUS(status) == NO_READ_OVERRIDE_DROP)
                GTEST_SKIP() << "the superuser's read right cannot be given up here";
            FAIL() << "ended before its window appeared (" << describe_status(status) << "):\n" << read_file(output);
        }
        if ((shown = process_window_shown(pid)))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(shown) << "no window after " << WINDOW_SECONDS << " s:\n" << read_file(output);

    if (c.before_close)
        c.before_close(home);
    ASSERT_TRUE(close_process_windows(pid));
    begin = std::chrono::steady_clock::now();
    while (seconds_since(begin) < END_SECONDS && !reaper.ended) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            reaper.ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(reaper.ended) << "still running " << END_SECONDS << " s after its window was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe_status(status) << ":\n" << read_file(output);
}

}  // namespace

TEST_P(ProgramStart, TheWindowAppearsAndTheProgramEndsCleanly)
{
    const StartCase& c = GetParam();
    TempFolder program, home;
    std::vector<std::string> args;
    rlim_t file_size_limit = 0;
    Folders folders{program, home, args, file_size_limit};
    // The program directory is where the program lies: a copy of it.
    std::filesystem::copy_file(TWK_WINDOW_BINARY, program.file("Tarnwick"));
    c.prepare(folders);
    if (HasFatalFailure())
        return;
    for (int i = 0; i < c.starts; ++i) {
        start_and_close(c, program, home, args, file_size_limit);
        if (HasFatalFailure() || IsSkipped())
            return;
    }
    if (c.after)
        c.after(program, home);
}

INSTANTIATE_TEST_SUITE_P(HostileStart, ProgramStart, ::testing::ValuesIn(start_cases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });
