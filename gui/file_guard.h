// The settings file and the language files reach the toolkit's preferences
// reader only after a look at them. That reader takes lines into fixed
// buffers (a long group name overruns one), follows a group outside the
// file into a null node, blocks on a FIFO, reads a link to a device without
// end and needs time growing with the square of the lines. So only a
// regular file of at most 1 MiB and 10000 lines whose group and key lines
// are short and well formed is handed to it. A refused settings file is set
// aside under a name of its own (it is ours, and the next save writes a
// fresh one); one that cannot be set aside or read stays where it is, and
// is never written over; a refused language file stays where it is. A
// settings file without a version, which the start takes as absent, is set
// aside too, before a save could replace it. Each refusal is one log line
// naming the file, and each translated text that is not taken one naming
// the file and the key; lines of the start wait for the start's first line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"
#include "gui/preferences_group.h"

enum class PreferencesCheck {
    fine,         // may go to the toolkit
    missing,      // nothing there: the toolkit starts an empty store
    folder,       // a folder of that name, never a file of ours
    not_regular,  // a FIFO, device or socket
    too_large,    // over 1 MiB or 10000 lines
    bad_line,     // a group or key line the reader cannot take
    unreadable,   // there, but it cannot be read (the toolkit reads nothing)
};

constexpr size_t PREFERENCES_FILE_LIMIT = size_t(1) << 20;
constexpr size_t PREFERENCES_LINE_LIMIT = 10000;
// A group or key line of this many bytes or more is refused.
constexpr size_t PREFERENCES_NAME_LIMIT = 100;

// The lines of a file's text as the toolkit's reader will see them.
PreferencesCheck check_preferences_text(std::string_view text);
// The file at path, read only when it is a regular file within the limit.
PreferencesCheck check_preferences_file(const std::string& path);
// The same, with the bytes read (fine) or the system's errno (unreadable,
// folder).
PreferencesCheck check_preferences_file(const std::string& path, std::string& bytes, int& error);
// Why a check refused a file: the system's text for error, else ours.
std::string preferences_check_reason(PreferencesCheck check, int error);

// Where the toolkit keeps a per-user store: $HOME/.fltk/VENDOR/APP.prefs,
// or under /etc/fltk/ without a HOME.
std::string user_preferences_path(const char* vendor, const char* application);

// A settings file about to be read: true when the toolkit may read it.
// Otherwise the refusal is logged and the settings start from their
// defaults; a file set aside (too large, a bad line) makes way for the next
// save, any other (a folder, not a regular file, one that cannot be read)
// stays and this session's settings are not saved.
bool admit_settings_file(const std::string& path);
// The settings file that exit will write, at start: one that cannot be
// replaced (platform::replace_error) is logged, and this session's settings
// are not saved.
void check_settings_file_replaceable(const std::string& path);
// A settings file without a numeric Version, taken as absent at start: set
// aside (renamed, never removed) before a save can replace it, and named in
// the log. One that cannot be set aside stays, and this session's settings
// are not saved.
void set_unversioned_settings_aside(const std::string& path);
// False once this session's settings may not be saved (above);
// allow_settings_save starts a session anew.
bool settings_save_allowed();
void allow_settings_save();
// A language file about to be read: true when the toolkit may read it; a
// refused one is logged, a folder skipped without a word.
bool admit_language_file(const std::string& path);
// Logs the texts of the language file at path that were not taken, one
// line each up to a limit, then one line with the count of the rest.
void report_refused_texts(const std::string& path, const std::vector<RefusedText>& texts);
constexpr size_t REFUSED_TEXT_LINES = 20;

// Refusals noted before the log existed, or at start before its first
// line, are logged here, in the language then in force; forget drops them
// and holds new ones until the next report.
void report_refused_files();
void forget_refused_files();

// The log lines (group GUI_Main), and the line of a failed save.
extern MessageText RefSet;  // settings refused and set aside
extern MessageText RefSeN;  // settings refused and left in place
extern MessageText RefSeW;  // settings that cannot be replaced
extern MessageText RefVer;  // settings without a version, set aside
extern MessageText RefVeN;  // settings without a version that stay
extern MessageText RefLan;  // language file refused
extern MessageText RefTxt;  // a translated text not taken
extern MessageText RefTxN;  // the count of more of them
extern MessageText SetNoS;  // settings not saved (standard error, at exit)
extern MessageText SetNoN;  // the same where no settings file was there
extern MessageText RsnBig;  // the reasons
extern MessageText RsnLin;
extern MessageText RsnKnd;
extern MessageText RsnCut;
