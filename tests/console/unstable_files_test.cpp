// Files that are not what they were: an input replaced or rewritten between
// its reading and a later open (by the join's copy, a split, a change in
// place), the same file named twice for a change, and outputs whose path
// names a FIFO or a device, which must never be written into or replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "operations/inplace.h"
#include "operations/task_bridge.h"
#include "tests/operations/inplace_support.h"
#include "tests/support/console_runner.h"

using namespace inplace_test;

namespace {

// What a test does at every open of an input after its first, after each
// read of an input's bytes, and with each identity taken of an input.
std::function<void(InputFile&)> at_reopen;
std::function<void(InputFile&)> at_read;
std::function<void(platform::FileIdentity&)> at_identity;

void run_at_reopen(InputFile& input)
{
    if (at_reopen)
        at_reopen(input);
}
void run_at_read(InputFile& input)
{
    if (at_read)
        at_read(input);
}
void run_at_identity(InputFile&, platform::FileIdentity& identity)
{
    if (at_identity)
        at_identity(identity);
}

class UnstableFiles : public InplaceTest {
protected:
    void SetUp() override
    {
        InplaceTest::SetUp();
        before_input_reopen = run_at_reopen;
        after_input_read = run_at_read;
        after_identity_taken = run_at_identity;
    }
    void TearDown() override
    {
        before_input_reopen = nullptr;
        after_input_read = nullptr;
        after_identity_taken = nullptr;
        at_reopen = nullptr;
        at_read = nullptr;
        at_identity = nullptr;
        InplaceTest::TearDown();
    }
    RunResult twk(std::vector<std::string> args)
    {
        args.insert(args.begin(), "-LicenseAcknowledge");
        return run_twk_here(args);
    }
    // A copy of a test file dated long ago, so that any write of the test
    // gives it another modification time, however coarse the clock.
    std::string old_copy(const std::string& source, const std::string& name)
    {
        std::string path = copy(source, name);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type{});
        return path;
    }
    // A copy of source renumbered from first_id on: another state of it, of
    // the same layout and size.
    std::string renumbered(const std::string& source, const char* first_id)
    {
        std::string path = copy(source, "renumbered.img");
        EXPECT_EQ(twk({"-w", "-e", first_id, path}).exit_code, 0);
        return read_file(path);
    }
    static std::string refusal(const std::string& path)
    {
        return "File " + path + " changed while it was being worked on, nothing written.\n";
    }
    static std::string split_refusal(const std::string& path)
    {
        return "File " + path + " changed while it was being worked on: the split stops, the files already "
                                "written are whole.\n";
    }
    static std::string change_refusal(const std::string& path)
    {
        return "File " + path + " changed while it was being worked on: the changes already written to it stay, "
                                "no more are made.\n";
    }
    // Every map file a split put in folder holds the map its name gives,
    // none the tables of one state of its input and the bytes of another,
    // and no temporary file is left there.
    void expect_whole_map_files(const std::string& folder)
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            EXPECT_NE(name[0], '.') << name;
            if (name.size() != 12 || name.find_first_not_of("0123456789") != 8 || name.substr(8) != ".img")
                continue;
            auto file = read(entry.path().string());
            ASSERT_FALSE(file->maps.empty()) << name;
            ASSERT_NE(file->maps[0]->tre_info, nullptr) << name;
            EXPECT_EQ(file->maps[0]->tre_info->map_id, std::stoul(name.substr(0, 8))) << name;
        }
    }
};

enum class Change { moved_over, rewritten, touched, mode_changed };

// The file at path becomes the bytes of other: another file renamed over
// it, its own bytes written anew, or only its time set.
void change_file(const std::string& path, const std::string& other, Change how)
{
    if (how == Change::moved_over) {
        write_file(path + ".new", other);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    } else if (how == Change::rewritten) {
        FILE* f = fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(other.data(), 1, other.size(), f), other.size());
        fclose(f);
    } else if (how == Change::touched) {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
    } else {
        // A chmod, as a backup tool may make: the status time changes,
        // never the bytes.
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    }
}

}  // namespace

// b.img is changed between its reading and the next open of it: the join
// writes nothing, a change in place leaves it as the other program left it
// and goes on with the files after it; one message names it, exit 4.
TEST_F(UnstableFiles, AnInputChangedAfterItsReadingIsRefused)
{
    // The other file: b.img with other map IDs, of the same layout and size.
    std::string renumbered = copy("gmapsupp/west-1101-p1.img", "renumbered.img");
    ASSERT_EQ(twk({"-w", "-e", "12000001", renumbered}).exit_code, 0);
    const std::string other = read_file(renumbered);

    struct Case {
        const char* name;
        std::vector<std::string> command;  // before the inputs a.img b.img c.img
        Change how;
        bool changes_in_place;
    };
    const Case cases[] = {
        {"join, b moved over", {"-j", "-o", "OUT"}, Change::moved_over, false},
        {"join, b rewritten", {"-j", "-o", "OUT"}, Change::rewritten, false},
        {"join, b touched", {"-j", "-o", "OUT"}, Change::touched, false},
        {"split, b moved over", {"-s", "-o", "DIR"}, Change::moved_over, false},
        {"change, b moved over", {"-w", "-e", "+1", "-m", "Changed"}, Change::moved_over, true},
        {"change, b rewritten", {"-w", "-e", "+1", "-m", "Changed"}, Change::rewritten, true},
        {"TYP replacement, b rewritten", {"-w", "-x"}, Change::rewritten, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string a = old_copy("gmapsupp/central-1201-p2.img", "a.img");
        std::string b = old_copy("gmapsupp/west-1101-p1.img", "b.img");
        bool typ = c.command[1] == "-x";
        std::string c_path = old_copy(typ ? "typ/west1101.typ" : "gmapsupp/unicode-1301-p3.img",
                                      typ ? "west1101.typ" : "c.img");
        const std::string a_before = read_file(a), c_before = read_file(c_path);
        std::string out = dir.file("out.img"), split_dir = dir.file("split");
        std::filesystem::remove(out);
        std::filesystem::remove_all(split_dir);
        std::filesystem::create_directory(split_dir);

        std::vector<std::string> args;
        for (const std::string& word : c.command)
            args.push_back(word == "OUT" ? out : word == "DIR" ? split_dir : word);
        args.insert(args.end(), {a, b, c_path});
        // b changes when it is opened again, before the program looks at it.
        bool changed = false;
        at_reopen = [&](InputFile& input) {
            if (input.path == b && !std::exchange(changed, true))
                change_file(b, other, c.how);
        };

        RunResult run = twk(args);
        EXPECT_EQ(run.exit_code, 4) << run.output;
        const std::string said = c.command[0] == "-s" ? split_refusal(b) : refusal(b);
        EXPECT_EQ(count_of(run.output, said), 1u) << run.output;
        const std::string b_now = c.how == Change::touched ? read_file(data_path("gmapsupp/west-1101-p1.img")) : other;
        EXPECT_TRUE(read_file(b) == b_now);
        EXPECT_FALSE(std::filesystem::exists(out));
        if (c.command[0] == "-s") {
            EXPECT_FALSE(std::filesystem::exists(split_dir + "/11000001.img"));
        }
        EXPECT_TRUE(changed);
        // The files before and after b had their changes (the TYP file of
        // -x is a source, and a.img is of another family).
        if (c.changes_in_place && c.command[1] != "-x") {
            EXPECT_NE(read_file(a), a_before);
            EXPECT_NE(read_file(c_path), c_before);
        }
    }
}

// Another program writes into an input while its bytes are copied, the
// changed bytes reaching the output: the output is not put in place, a split
// stops with the files before it whole, a change in place writes nothing
// over the other program's bytes; one message names the input, exit 4. A
// change of its mode alone is no change of the file.
TEST_F(UnstableFiles, AnInputChangedInTheMiddleOfItsCopyIsRefused)
{
    const std::string p1 = "single/plain/11000001.img", p2 = "single/plain/11000002.img";
    const std::string tiles = "gmapsupp/west-1101-p1.img";
    enum Road { console, window };
    struct Case {
        const char* name;
        std::vector<std::string> command;  // before the inputs
        std::vector<std::string> inputs;   // the last one is changed
        Change how;
        Road road;
    };
    const Case cases[] = {
        {"join of maps", {"-j", "-o", "OUT"}, {p1, p2}, Change::rewritten, console},
        {"join of maps in the window", {"-j"}, {p1, p2}, Change::rewritten, window},
        {"split", {"-s", "-o", "DIR"}, {tiles}, Change::rewritten, console},
        {"MapSource split", {"-S", "-f", "1101", "-o", "DIR"}, {tiles}, Change::rewritten, console},
        {"subfile split", {"-g", "-o", "DIR"}, {tiles}, Change::rewritten, console},
        {"family split", {"-G", "-o", "DIR"}, {tiles}, Change::rewritten, console},
        {"change in place", {"-w", "-e", "+1"}, {tiles}, Change::rewritten, console},
        {"join, mode changed", {"-j", "-o", "OUT"}, {p1, p2}, Change::mode_changed, console},
        {"split, mode changed", {"-s", "-o", "DIR"}, {tiles}, Change::mode_changed, console},
        {"change in place, mode changed", {"-w", "-e", "+1"}, {tiles}, Change::mode_changed, console},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string other = renumbered(c.inputs.back(), "12000001");
        std::string out = dir.file("out.img"), split_dir = dir.file("split");
        std::vector<std::string> inputs;
        for (size_t i = 0; i < c.inputs.size(); ++i)
            inputs.push_back(old_copy(c.inputs[i], "in" + std::to_string(i) + ".img"));
        const std::string& changed_path = inputs.back();
        std::vector<std::string> args;
        for (const std::string& word : c.command)
            args.push_back(word == "OUT" ? out : word == "DIR" ? split_dir : word);
        args.insert(args.end(), inputs.begin(), inputs.end());
        auto run = [&] {
            std::filesystem::remove(out);
            std::filesystem::remove_all(split_dir);
            std::filesystem::create_directory(split_dir);
            if (c.road == console)
                return twk(args);
            TaskOptions options;
            options.join_maps = 1;
            options.output_file = out;
            std::vector<const char*> names;
            for (const std::string& input : inputs)
                names.push_back(input.c_str());
            pomost_join(options, static_cast<int>(names.size()), names.data());
            RunResult result{error_count ? 4 : 0, take_log()};
            reset_test_state();
            return result;
        };
        // The reads of the input's copy, counted in a run that changes
        // nothing; its bytes are then changed halfway through them (a change
        // in place: before the first write, after the read that it follows).
        int reads = 0;
        bool copying = false;
        at_reopen = [&](InputFile& input) { copying = copying || input.path == changed_path; };
        at_read = [&](InputFile& input) { reads += copying && input.path == changed_path; };
        if (c.command[0] != "-w") {
            ASSERT_EQ(run().exit_code, 0);
        }
        const int change_at = c.command[0] == "-w" ? 1 : std::max(1, reads / 2);
        ASSERT_TRUE(c.command[0] == "-w" || reads >= 2) << reads;

        copying = false;
        reads = 0;
        at_read = [&](InputFile& input) {
            if (copying && input.path == changed_path && ++reads == change_at)
                change_file(changed_path, other, c.how);
        };
        RunResult result = run();
        ASSERT_GE(reads, change_at);
        if (c.how == Change::mode_changed) {
            EXPECT_EQ(result.exit_code, 0) << result.output;
            EXPECT_EQ(count_of(result.output, "changed while it was being worked on"), 0u) << result.output;
            continue;
        }
        EXPECT_EQ(result.exit_code, 4) << result.output;
        bool split = c.command[0] != "-j" && c.command[0] != "-w";
        const std::string said = split ? split_refusal(changed_path) : refusal(changed_path);
        EXPECT_EQ(count_of(result.output, said), 1u) << result.output;
        EXPECT_FALSE(std::filesystem::exists(out));
        if (split)
            expect_whole_map_files(split_dir);
        // The other program's bytes stay as it wrote them.
        if (c.command[0] == "-w") {
            EXPECT_TRUE(read_file(changed_path) == other);
        }
    }
}

// Messages that tell what stays: a change in place found its file changed
// after it wrote into it; an output path made a FIFO while the output was
// written; an output named by a link to a pipe.
TEST_F(UnstableFiles, MessagesSayWhatStays)
{
    // The steps before the map IDs are on disk when the file is touched;
    // nothing of the map IDs is, nor said.
    {
        std::string b = old_copy("gmapsupp/west-1101-p1.img", "b.img");
        int opens = 0;
        at_reopen = [&](InputFile& input) {
            // Open 1 is the reading; 2, 3 and 4 the date, the MPS name and
            // the header's name; 5 the map IDs.
            if (input.path == b && ++opens == 4)
                change_file(b, "", Change::touched);
        };
        RunResult run = twk({"-w", "-v", "-h", "-m", "Steps", "-e", "+1", "-L", b});
        EXPECT_EQ(run.exit_code, 4) << run.output;
        EXPECT_EQ(count_of(run.output, change_refusal(b)), 1u) << run.output;
        EXPECT_EQ(count_of(run.output, "nothing written"), 0u) << run.output;
        EXPECT_EQ(count_of(run.output, "  FAT "), 0u) << run.output;
        at_reopen = nullptr;
        auto file = read(b);
        EXPECT_NE(mps_record(b, 'V').find("Steps"), std::string::npos);
        ASSERT_FALSE(file->maps.empty());
        EXPECT_EQ(file->maps[1]->map_number, 11000001u);
    }
    struct Case {
        const char* name;
        bool fifo_during_write;  // else the path is a link to a pipe
    };
    const Case cases[] = {{"a FIFO put at the output path while it is written", true},
                          {"an output path that is a link to a pipe", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.file("out.img");
        std::filesystem::remove(out);
        int ends[2] = {-1, -1};
        if (c.fifo_during_write) {
            at_read = [&](InputFile&) {
                if (!std::filesystem::exists(out)) {
                    ASSERT_EQ(mkfifo(out.c_str(), 0644), 0);
                }
            };
        } else {
            ASSERT_EQ(pipe(ends), 0);
            std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), out);
        }
        RunResult run = twk({"-j", "-o", out, data_path("gmapsupp/west-1101-p1.img")});
        at_read = nullptr;
        if (ends[0] >= 0) {
            close(ends[0]);
            close(ends[1]);
        }
        EXPECT_EQ(run.exit_code, 4) << run.output;
        EXPECT_EQ(run.output.find("Create output file error"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Output directory"), std::string::npos) << run.output;
        EXPECT_EQ(count_of(run.output, "Output file " + out + " is not a regular file, nothing written.\n"), 1u)
            << run.output;
        struct stat status {};
        ASSERT_EQ(lstat(out.c_str(), &status), 0);
        EXPECT_TRUE(c.fifo_during_write ? S_ISFIFO(status.st_mode) : S_ISLNK(status.st_mode));
    }
}

// One file named twice, or once more through a link, is changed once: the
// second name is not worked on from the tables read before the first was
// changed. Both roads: the console and the window's task bridge.
TEST_F(UnstableFiles, AFileNamedTwiceIsChangedOnce)
{
    struct Case {
        const char* name;
        bool link;
        bool window;
    };
    const Case cases[] = {
        {"twice by name", false, false},
        {"again through a link", true, false},
        {"twice in the window's list", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string e = copy("gmapsupp/west-1101-p1.img", "e.img");
        std::string second = dir.file("./e.img");
        if (c.link) {
            second = dir.file("link.img");
            std::filesystem::remove(second);
            std::filesystem::create_symlink(e, second);
        }
        if (c.window) {
            TaskOptions options;
            options.map_id_mode = 1;
            options.map_id = 21000001;
            const char* names[] = {e.c_str(), second.c_str()};
            pomost_chang(options, 2, names);
            EXPECT_EQ(error_count, 0) << take_log();
            take_log();
        } else {
            RunResult run = twk({"-w", "-e", "21000001", e, second});
            EXPECT_EQ(run.exit_code, 0) << run.output;
        }
        auto file = read(e);
        ASSERT_GE(file->maps.size(), 3u);
        EXPECT_EQ(file->maps[1]->map_number, 21000001u);
        EXPECT_EQ(file->maps[2]->map_number, 21000002u);
    }
}

// A file named twice, or once more through a link, is split or joined once:
// the outputs are those of the file named once, and one line says so.
TEST_F(UnstableFiles, AFileNamedTwiceIsSplitOrJoinedOnce)
{
    const std::vector<std::vector<std::string>> commands = {
        {"-s"}, {"-S", "-f", "1101"}, {"-G"}, {"-g"}, {"-k"}, {"-j"},
    };
    // What a run leaves: the names and sizes of the split's files, or the
    // subfile names of the joined image.
    auto outputs = [&](const std::string& where, bool join) {
        std::vector<std::string> found;
        if (join) {
            auto file = read(where);
            for (const auto& subfile : file->subfiles)
                found.push_back(subfile.name);
        } else {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(where))
                found.push_back(entry.path().lexically_relative(where).string() + " " +
                                (entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir"));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::string x = copy("gmapsupp/west-1101-p1.img", "x.img");
    const std::string link = dir.file("link.img");
    std::filesystem::create_symlink(x, link);
    for (const auto& command : commands) {
        const bool join = command[0] == "-j";
        auto run = [&](std::vector<std::string> inputs) {
            std::string out = dir.file(join ? "out.img" : "out");
            std::filesystem::remove_all(out);
            if (!join)
                std::filesystem::create_directory(out);
            std::vector<std::string> args = command;
            args.push_back("-o");
            args.push_back(out);
            args.insert(args.end(), inputs.begin(), inputs.end());
            RunResult result = twk(args);
            std::vector<std::string> found;
            if (result.exit_code == 0)
                found = outputs(out, join);
            return std::make_pair(result, found);
        };
        auto once = run({x});
        SCOPED_TRACE(command[0]);
        ASSERT_EQ(once.first.exit_code, 0) << once.first.output;
        ASSERT_FALSE(once.second.empty());
        for (const std::string& second : {dir.file("./x.img"), link}) {
            SCOPED_TRACE(second);
            auto twice = run({x, second});
            EXPECT_EQ(twice.first.exit_code, 0) << twice.first.output;
            EXPECT_EQ(count_of(twice.first.output, "File " + second + " is the same file as " + x +
                                                       ", it is used once.\n"),
                      1u)
                << twice.first.output;
            EXPECT_EQ(twice.second, once.second);
        }
    }
}

// FAT, exFAT and FUSE file systems give a file a new number when they look
// it up again after it left the kernel's cache: there an unchanged file is
// never refused, and a file named twice is known by its resolved path. Where
// numbers are kept, a new one is still a change.
TEST_F(UnstableFiles, AFileNumberedAnewAtEachLookIsNotRefused)
{
    const std::string p1 = "single/plain/11000001.img", p2 = "single/plain/11000002.img";
    const std::string p3 = "single/route1250/12000001.img";
    struct Case {
        const char* name;
        std::vector<std::string> command;
        std::vector<std::string> inputs;  // "AGAIN": the input before, named through "./"
        bool numbers_kept;
        int exit_code;
    };
    const Case cases[] = {
        {"changes in place", {"-w", "-h", "-m", "X", "-e", "+1", "-L"}, {p1, p2, p3}, false, 0},
        {"join", {"-j", "-o", "OUT"}, {p1, p2, p3}, false, 0},
        {"split", {"-s", "-o", "DIR"}, {"gmapsupp/west-1101-p1.img"}, false, 0},
        {"MapSource split", {"-S", "-f", "1101", "-o", "DIR"}, {"gmapsupp/west-1101-p1.img"}, false, 0},
        {"a file named twice", {"-w", "-e", "+1"}, {p1, "AGAIN"}, false, 0},
        {"numbers kept", {"-w", "-e", "+1"}, {p1}, true, 4},
        {"numbers kept, join", {"-j", "-o", "OUT"}, {p1, p2}, true, 4},
    };
    uint64_t number = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = dir.file("out.img"), split_dir = dir.file("split");
        std::filesystem::remove(out);
        std::filesystem::remove_all(split_dir);
        std::filesystem::create_directory(split_dir);
        std::vector<std::string> inputs, ids;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            if (c.inputs[i] == "AGAIN") {
                inputs.push_back(dir.file("./" + std::filesystem::path(inputs.back()).filename().string()));
                continue;
            }
            inputs.push_back(old_copy(c.inputs[i], "in" + std::to_string(i) + ".img"));
            ids.push_back(std::filesystem::path(c.inputs[i]).stem().string());
        }
        std::vector<std::string> args;
        for (const std::string& word : c.command)
            args.push_back(word == "OUT" ? out : word == "DIR" ? split_dir : word);
        args.insert(args.end(), inputs.begin(), inputs.end());
        at_identity = [&](platform::FileIdentity& identity) {
            identity.inode = ++number;
            identity.inode_kept = c.numbers_kept;
        };
        RunResult result = twk(args);
        at_identity = nullptr;
        EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
        EXPECT_EQ(count_of(result.output, "changed while it was being worked on"), c.exit_code ? 1u : 0u)
            << result.output;
        if (c.exit_code)
            continue;
        if (c.command[0] == "-w") {
            // Each file changed once: its map one number on.
            for (size_t i = 0; i < ids.size(); ++i)
                EXPECT_EQ(read(dir.file("in" + std::to_string(i) + ".img"))->maps[0]->map_number,
                          std::stoul(ids[i]) + 1);
        } else if (c.command[0] == "-j") {
            EXPECT_GE(read(out)->maps.size(), inputs.size());
        } else {
            expect_whole_map_files(split_dir);
            EXPECT_GT(std::distance(std::filesystem::directory_iterator(split_dir), {}), 1);
        }
    }
}

// A file system image mounted through FUSE for as long as it lives: FAT
// through fusefat, exFAT through exfat-fuse (which takes a block device: a
// loop device on the image). Empty failure when mounted.
struct FuseMount {
    std::string point, loop, failure;
    FuseMount(const std::string& image, const std::string& point_, bool exfat) : point(point_)
    {
        std::filesystem::create_directory(point);
        std::string device = image;
        if (exfat) {
            RunResult made = run_program("mkfs.exfat", {image});
            RunResult attached = run_program("losetup", {"-f", "--show", image});
            if (made.exit_code != 0 || attached.exit_code != 0 || attached.output.empty()) {
                failure = "no exFAT tools or loop device";
                return;
            }
            loop = device = attached.output.substr(0, attached.output.find('\n'));
        } else if (run_program("mkfs.fat", {image}).exit_code != 0) {
            failure = "no mkfs.fat";
            return;
        }
        // The server stays behind with the output it was given: through a
        // shell that gives it none, so that nobody waits for its end.
        const std::string command = std::string(exfat ? "mount.exfat-fuse" : "fusefat -o rw+") + " '" + device +
                                    "' '" + point + "' >/dev/null 2>&1 </dev/null";
        struct statfs kind {};
        if (std::system(command.c_str()) != 0 || statfs(point.c_str(), &kind) != 0 || kind.f_type != 0x65735546)
            failure = std::string(exfat ? "exfat-fuse" : "fusefat") + " cannot mount here";
    }
    ~FuseMount()
    {
        run_program("fusermount", {"-u", point});
        if (!loop.empty())
            run_program("losetup", {"-d", loop});
    }
};

// The same on FAT and exFAT mounted through FUSE, the kernel's caches dropped
// before every open after the first, as memory pressure drops them: files
// on exFAT are changed in place, joined and split onto FAT, none refused.
TEST_F(UnstableFiles, UnchangedFilesOnFatFileSystemsAreNotRefused)
{
    // Mounting and dropping the caches take the superuser and a FUSE device.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs FUSE: not run by the superuser";
    if (access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs FUSE: no /dev/fuse";
    if (access("/proc/sys/vm/drop_caches", W_OK) != 0)
        GTEST_SKIP() << "needs FUSE: the kernel's caches cannot be dropped here";
    for (const char* name : {"ex.img", "fat.img"}) {
        write_file(dir.file(name), "");
        std::filesystem::resize_file(dir.file(name), 32 << 20);
    }
    FuseMount exfat(dir.file("ex.img"), dir.file("ex"), true);
    if (!exfat.failure.empty())
        GTEST_SKIP() << "needs FUSE: " << exfat.failure;
    FuseMount fat(dir.file("fat.img"), dir.file("fat"), false);
    if (!fat.failure.empty())
        GTEST_SKIP() << "needs FUSE: " << fat.failure;

    std::vector<std::string> inputs;
    for (const char* name : {"single/plain/11000001.img", "single/plain/11000002.img", "single/route1250/12000001.img"}) {
        inputs.push_back(exfat.point + "/" + std::filesystem::path(name).filename().string());
        write_file(inputs.back(), read_file(data_path(name)));
    }
    const std::string split = fat.point + "/split", out = fat.point + "/out.img";
    std::filesystem::create_directory(split);
    int drops = 0;
    at_reopen = [&](InputFile&) {
        sync();
        FILE* f = fopen("/proc/sys/vm/drop_caches", "w");
        ASSERT_NE(f, nullptr);
        fputs("3\n", f);
        fclose(f);
        ++drops;
    };
    const std::vector<std::vector<std::string>> commands = {
        {"-w", "-h", "-m", "X", "-e", "+1", "-L"},
        {"-j", "-o", out},
        {"-s", "-o", split},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> args = command;
        args.insert(args.end(), inputs.begin(), inputs.end());
        RunResult result = twk(args);
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(count_of(result.output, "changed while it was being worked on"), 0u) << result.output;
    }
    EXPECT_GT(drops, 0);
    EXPECT_EQ(read(inputs[0])->maps[0]->tre_info->map_id, 11000002u);
    EXPECT_GE(read(out)->maps.size(), inputs.size());
    EXPECT_TRUE(std::filesystem::exists(split + "/12000002.img"));
    expect_whole_map_files(split);
}

// An output path that names a FIFO or a device, or a link to one, is
// refused before anything is written, and the node stays what it was.
TEST_F(UnstableFiles, AnOutputThatIsNotARegularFileIsRefused)
{
    enum Node { fifo, device };
    struct Case {
        const char* name;
        Node node;
        bool through_link;
        const char* command;  // -j, -s, -S
        const char* output;   // the file the node takes the place of
    };
    std::vector<Case> cases = {
        {"join into a FIFO", fifo, false, "-j", "out.img"},
        {"join into a link to a FIFO", fifo, true, "-j", "out.img"},
        {"split onto a FIFO", fifo, false, "-s", "11000002.img"},
        {"MapSource split onto a FIFO", fifo, false, "-S", "mapset.tdb"},
    };
    // Only root makes device nodes.
    if (geteuid() == 0) {
        cases.push_back({"join into a device", device, false, "-j", "out.img"});
        cases.push_back({"join into a link to a device", device, true, "-j", "out.img"});
        cases.push_back({"split onto a device", device, false, "-s", "11000001.img"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out_dir = dir.file("out");
        std::filesystem::remove_all(out_dir);
        std::filesystem::create_directory(out_dir);
        std::string node = dir.file("node");
        std::filesystem::remove(node);
        if (c.node == fifo)
            ASSERT_EQ(mkfifo(node.c_str(), 0644), 0);
        else
            ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        std::string path = out_dir + "/" + c.output;
        if (c.through_link) {
            std::filesystem::create_symlink(node, path);
        } else {
            std::filesystem::rename(node, path);
            node = path;
        }

        std::vector<std::string> args{c.command};
        if (std::string(c.command) == "-S")
            args.insert(args.end(), {"-f", "1101"});
        args.insert(args.end(), {"-o", std::string(c.command) == "-j" ? path : out_dir});
        args.push_back(data_path("gmapsupp/west-1101-p1.img"));
        RunResult run = twk(args);
        EXPECT_EQ(run.exit_code, 4) << run.output;
        EXPECT_EQ(count_of(run.output, "Output file " + path + " is not a regular file, nothing written.\n"), 1u)
            << run.output;
        struct stat status {};
        ASSERT_EQ(lstat(node.c_str(), &status), 0);
        EXPECT_TRUE(c.node == fifo ? S_ISFIFO(status.st_mode) : S_ISCHR(status.st_mode));
        if (c.through_link) {
            EXPECT_TRUE(std::filesystem::is_symlink(path));
        }
    }
}

// An in-place change that an exception leaves (out of memory) lets the
// task's Stop work again: nothing holds it off after the change.
TEST_F(UnstableFiles, AChangeLeftByAnExceptionReleasesTheStopHold)
{
    std::string e = copy("gmapsupp/west-1101-p1.img", "e.img");
    auto file = read(e);
    task_options.header_date_flags = 1;
    // The change's own open of the file is where memory runs out.
    at_reopen = [](InputFile&) { throw std::bad_alloc(); };
    EXPECT_THROW(apply_file_changes(*file, nullptr), std::bad_alloc);
    EXPECT_EQ(transfer_stop_hold, 0);
}

// A list saved with a UTF-8 byte-order mark names its first file as the
// others.
TEST_F(UnstableFiles, AListWithAByteOrderMarkNamesItsFirstFile)
{
    std::string e = copy("gmapsupp/west-1101-p1.img", "e.img");
    std::string list = write("list.txt", "\xEF\xBB\xBF" + e + "\r\n" + e + "\r\n");
    RunResult run = twk({"-i", "-@", list});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(count_of(run.output, "File:\t\t" + e + ","), 2u) << run.output;
}
