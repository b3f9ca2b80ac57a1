// The Linux stand-ins for the Windows services the programs call.
//
// Everything operating-system specific lives behind these functions:
// language from the environment, the ANSI code page of a language, the
// character classes and case mapping of Windows code pages (glibc has no
// code-page locales), the program directory, the banner box that a Linux
// console never shows, reads, writes and copies at given file offsets, and
// the large-page hint for big tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Windows-style language id (LANGID) of the user: from LC_ALL, then
// LC_MESSAGES, then LANG. A value starting with "pl" gives 0x0415 (Polish,
// primary id 0x15); anything else 0x0409 (English), the only two languages
// the programs tell apart.
int user_language_id();
// The user's locale from the same variables with its ".codeset" part cut
// ("pl_PL.UTF-8" -> "pl_PL"), or "" when none is set.
std::string user_locale_name();
// The ANSI code page of the user's language (1250 for Polish, 1252 by default).
int ansi_code_page();
// Directory of the running program, from /proc/self/exe, without trailing
// '/' ("/" for the root); "" when it cannot be found.
std::string program_directory();
// The console banner box: Linux has no start-up window state; never shows.
int show_banner_box(int no_arguments);

// Character classes and case mapping of one Windows code page, or of the
// "C" locale when code_page is 0. Bytes below 0x80 follow ASCII.
struct CodePageCtype {
    int code_page = 0;
    unsigned char upper[256];
    unsigned char lower[256];
    unsigned char is_alpha[256];
    unsigned char is_digit[256];
    // Lead bytes of the double-byte code pages (932, 936, 949, 950): the
    // byte after one is a trail byte and never a character of its own.
    unsigned char is_lead[256];
};
// The tables of a code page, built on first use; null when iconv does not
// know the code page.
const CodePageCtype* code_page_ctype(int code_page);

// The longest prefix of at most limit bytes of a UTF-8 text of length bytes
// that does not end inside a character (0 when the text's first limit + 1
// bytes are all continuation bytes). Every cut of a UTF-8 text to a size
// goes through here.
size_t utf8_prefix_length(const char* text, size_t length, size_t limit);

// The system's text for an errno value ("No space left on device").
std::string error_text(int error);

// The code page whose tables stand for the character locale (0: "C"). The
// process locale itself is never switched: it stays "C".
int current_ctype_code_page();
// Makes code_page the current one; false (nothing changes) when its tables
// cannot be built.
bool set_current_ctype_code_page(int code_page);

}  // namespace platform

namespace platform {

// Opens an existing regular file (a FIFO, device or folder is never opened
// for use: the open itself does not block, and the kind is checked on the
// open file, not on its name). mode is an fopen mode that does not create
// ("rb", "r+b", "r"). Null with errno set on failure: ENODEV for anything
// that is not a regular file, EISDIR for a folder.
FILE* open_regular_file(const char* path, const char* mode);

// Positioned transfers, past the stream's stdio buffer (none may be
// pending). write_at writes all n bytes at offset; false on any failure.
bool write_at(FILE* stream, uint64_t offset, const void* bytes, size_t n);
// All n bytes at offset; false on an error or an early end of file.
bool read_at(FILE* stream, uint64_t offset, void* bytes, size_t n);
// The length of the stream's file without moving its position: a regular
// file's size from its status, anything else (a device) by where its end is.
// False when it has none (a pipe) or it cannot be learned.
bool file_length(FILE* stream, uint64_t& length);
// Makes the file exactly size bytes long; bytes never written read as zeros.
bool set_file_length(FILE* stream, uint64_t size);
// Gives a new file its first size bytes on the disk at once, reading as
// zeros, without writing them; false when the file system cannot, or has no
// room (nothing is promised then, and the file is as it was or longer with
// zeros).
bool reserve_file_space(FILE* stream, uint64_t size);

// What tells one state of a file from another: the file itself (device and
// inode) and its size and modification time to the nanosecond. A file moved
// over the name, or written to, no longer has the identity taken before.
// The time a file's status last changed, and its birth, are left out: a
// chmod, a backup tool or an overlay's copy-up changes them on a file nobody
// rewrote.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;
    // False on a file system that numbers a file anew each time it looks
    // it up (FAT, exFAT, FUSE): there the number tells nothing once the
    // file was closed.
    bool inode_kept = true;
};
// The identity of the open stream's file, from its status; false with errno
// set when it cannot be taken. inode_kept is left as it was.
bool file_identity(FILE* stream, FileIdentity& identity);
// Whether the open stream's file system keeps a file's inode number while
// the file is closed (see FileIdentity::inode_kept).
bool keeps_inode_numbers(FILE* stream);
// Whether now is the state recorded before: the same device, size and
// modification time, and the same inode where the file system keeps it.
bool same_file_state(const FileIdentity& recorded, const FileIdentity& now);
// The path with every link and "." or ".." resolved; "" when it cannot be.
std::string resolved_path(const std::string& path);

// Offers the bytes from start, not yet touched, to the kernel for large
// pages (only the whole 2 MiB pages inside them); a hint that changes
// nothing where large pages are off.
void offer_large_pages(void* start, size_t bytes);
// Blocks of this size or more are worth offering: fewer fill one large page.
constexpr size_t large_block_size = size_t(4) << 20;

}  // namespace platform

namespace platform {

// Outputs that appear under their names only when whole: each is written
// as an unnamed file in the folder where it will live (where the file system
// has none, under a fresh hidden name there) and given its name at the end,
// in one step within one file system.

// Creates and opens for writing a new file in the folder of path, with the
// permissions a newly created file would get: unnamed, or of a fresh hidden
// name that goes to temporary ("" for an unnamed one). Null when no such
// file can be made, with errno saying why.
FILE* create_temporary_beside(const std::string& path, std::string& temporary);

enum class MoveResult { moved, target_exists, failed };
// Gives the file that create_temporary_beside opened on stream the name to,
// in one step, while the stream is still open. Without replace, a file
// already called to stays and the result is target_exists. A regular file
// that it replaces hands its permission bits (read, write and execute of
// owner, group and others) on to it first, and its owner and group where
// the program may give them (as root). errno says why it failed.
MoveResult move_file_into_place(FILE* stream, const std::string& temporary, const std::string& to, bool replace);

// The name an output given as path is written under: path itself, or, when
// path is a symbolic link, the file the links finally name (which need not
// exist yet), so that the link stays and its target takes the output.
// False with errno set (ELOOP when the links never end) when the links
// cannot be followed.
bool output_target(const std::string& path, std::string& target);

// What a path names (through symbolic links), from one look: nothing (it
// could be created), a directory, a device, FIFO or socket (which no output
// may replace), or anything else that exists or cannot be looked at.
enum class PathKind { none, directory, special, other };
PathKind path_kind(const std::string& path);

// 0 when new files can be made in folder ("" for the current one): it is a
// directory, and one was made there and let go; otherwise the errno that
// says why not (ENOENT, ENOTDIR, EACCES, EROFS...). Rights alone do not
// tell: a file system may refuse what they allow.
int folder_write_error(const std::string& folder);

// Removes a file; false when it could not.
bool remove_file(const std::string& path);

}  // namespace platform

namespace platform {

// The break signals (SIGINT, SIGTERM and SIGHUP) of a run that changes files
// in place: caught, they only leave a note, and the run ends at the next
// point where every file is whole.

// While one lives, a break signal is noted instead of ending the program;
// the handlers from before come back when it goes.
class BreakSignalCatch {
public:
    BreakSignalCatch();
    ~BreakSignalCatch();
    BreakSignalCatch(const BreakSignalCatch&) = delete;
    BreakSignalCatch& operator=(const BreakSignalCatch&) = delete;
};

// The break signal noted since the last BreakSignalCatch began, 0 when none.
int caught_break_signal();

// A write past the file-size limit (ulimit -f) ends a process by SIGXFSZ
// unless the signal is ignored; ignored, the write fails with EFBIG and
// takes the path of every other write error (the file named with the
// system's reason, the output not put in place). Both programs call this
// before anything else.
void ignore_file_size_signal();

// While one lives, the break signals wait; one that came meanwhile arrives
// when the hold goes (holds may nest).
class BreakSignalHold {
public:
    BreakSignalHold();
    ~BreakSignalHold();
    BreakSignalHold(const BreakSignalHold&) = delete;
    BreakSignalHold& operator=(const BreakSignalHold&) = delete;
};

}  // namespace platform

namespace platform {

// Files that people edit (settings, language files) are looked at before
// anything reads them: only a regular file of a bounded size is read.
enum class SmallFileRead {
    read,         // bytes hold the whole file
    missing,      // nothing of that name (or a folder on the way is missing)
    folder,       // a folder of that name
    not_regular,  // a FIFO, device or socket (through symbolic links)
    too_large,    // over the limit
    failed,       // there, but it could not be opened or read
};
// Reads the whole of a regular file of at most limit bytes into bytes,
// opened as open_regular_file opens it, so a FIFO never blocks and a link
// to a device is never read from. After failed, errno says why.
SmallFileRead read_small_file(const char* path, size_t limit, std::string& bytes);

// Renames path to path + suffix, or, when that name is taken, to path +
// suffix + ".1", ".2" and so on: nothing is ever replaced. The new name,
// or "" when the file could not be renamed.
std::string set_file_aside(const std::string& path, const std::string& suffix);

}  // namespace platform

namespace platform {

// A file the program keeps for the user (its settings) is replaced whole:
// the new one is made in a hidden folder of its own beside the old file,
// checked, forced to the disk and renamed over it (move_file_into_place).

// 0 when a new file may take the place of the file at path (through its
// symbolic links), or be made where nothing is there yet (the nearest
// folder that is there takes new entries); else the errno that says why
// not. A file whose mode lets nobody write is read-only to every user: a
// rename over it would pass by the mark its owner set, which the system
// enforces only on writes into the file itself.
int replace_error(const std::string& path);
// Makes the folders above the file at path that are not there yet, of mode
// 700 as the toolkit makes those of its stores; 0 when they are there, else
// the errno of the step that failed (EACCES, ENOTDIR...).
int make_folders_for_file(const std::string& path);
// Makes a new folder, of a fresh hidden name, in the folder of path; its
// name, or "" with errno set.
std::string create_folder_beside(const std::string& path);
// Removes an empty folder; false when it could not.
bool remove_folder(const std::string& path);
// Makes a new file at path holding exactly bytes; false with errno set.
bool write_new_file(const std::string& path, const std::string& bytes);
// Forces the bytes of the file open on stream to the disk; false with errno
// set (a disk that is full or failing may say so only here).
bool sync_file(FILE* stream);
// Why the regular file at path cannot grow, for a file that another writer
// (the toolkit, which says nothing of its failed writes) left cut short:
// 0 when a block more went to its end and to the disk, else the errno of
// the write (ENOSPC on a full file system, EFBIG past the file-size limit);
// 0 too when it cannot be opened. The file is longer after: it is thrown
// away.
int growth_error(const std::string& path);

}  // namespace platform
