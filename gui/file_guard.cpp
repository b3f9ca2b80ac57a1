// The look at a settings or language file before the toolkit's preferences
// reader gets it, setting a refused or unversioned settings file aside,
// whether this session's settings may be saved, and the log lines that name
// refused files and translated texts.
#include "gui/file_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/host.h"
#include "gui/log_window.h"
#include "platform/platform.h"

// Takes the path, the reason from preferences_check_reason and the name the file was set aside as,
// in that order, as log_refusal passes them; a translation must keep its three %s conversions in
// that order.
MessageText RefSet{"RefSet",
                   "Settings file %s refused (%s), set aside as %s: the settings start from their defaults.\n",
                   "Odrzucono plik ustawień %s (%s), odłożono go jako %s: ustawienia mają wartości domyślne.\n"};
MessageText RefSeN{"RefSeN",
                   "Settings file %s refused (%s): the settings start from their defaults and are not saved.\n",
                   "Odrzucono plik ustawień %s (%s): ustawienia mają wartości domyślne i nie zostaną zapisane.\n"};
MessageText RefSeW{"RefSeW", "Settings file %s cannot be written (%s): this session's settings will not be saved.\n",
                   "Nie można zapisać pliku ustawień %s (%s): ustawienia z tej sesji nie zostaną zapisane.\n"};
// Takes only the path and the new name: log_refusal gives no reason here, since an unversioned
// file was read without fault.
MessageText RefVer{"RefVer", "Settings file %s has no version and is taken as absent, set aside as %s.\n",
                   "Plik ustawień %s nie ma numeru wersji i jest traktowany jako nieobecny, odłożono go jako %s.\n"};
MessageText RefVeN{"RefVeN",
                   "Settings file %s has no version and is taken as absent, but cannot be set aside (%s): this "
                   "session's settings will not be saved.\n",
                   "Plik ustawień %s nie ma numeru wersji i jest traktowany jako nieobecny, ale nie można go odłożyć "
                   "(%s): ustawienia z tej sesji nie zostaną zapisane.\n"};
MessageText RefLan{"RefLan", "Language file %s refused (%s): its texts are not used.\n",
                   "Odrzucono plik języka %s (%s): jego teksty nie są używane.\n"};
MessageText RefTxt{"RefTxt",
                   "Language file %s: key %s in group %s keeps its English text (the translation's printf "
                   "conversions differ from it).\n",
                   "Plik języka %s: klucz %s w grupie %s zachowuje tekst angielski (specyfikatory formatu printf w "
                   "tłumaczeniu różnią się od niego).\n"};
MessageText RefTxN{"RefTxN", "Language file %s: further keys that keep their English text: %d.\n",
                   "Plik języka %s: dalsze klucze, które zachowują tekst angielski: %d.\n"};
MessageText SetNoS{"SetNoS", "Settings not saved to %s (%s): the file there is as it was.\n",
                   "Nie zapisano ustawień do pliku %s (%s): plik pozostał taki, jaki był.\n"};
MessageText SetNoN{"SetNoN", "Settings not saved to %s (%s): no settings file was made.\n",
                   "Nie zapisano ustawień do pliku %s (%s): nie utworzono pliku ustawień.\n"};
// These four are reasons, not lines: preferences_check_reason puts one of them into the reason %s
// of a Ref line when the system gave no error number.
MessageText RsnBig{"RsnBig", "over 1 MiB or 10000 lines", "ponad 1 MiB lub 10000 wierszy"};
MessageText RsnLin{"RsnLin", "a group or key line of 100 bytes or more, or a malformed group",
                   "wiersz grupy lub klucza ma 100 bajtów lub więcej albo błędna grupa"};
MessageText RsnKnd{"RsnKnd", "not a regular file", "to nie jest zwykły plik"};
MessageText RsnCut{"RsnCut", "the file written was not whole", "zapisany plik nie był kompletny"};

namespace {

// The reader takes a line at a time with fgets into 1024 bytes: a longer
// line comes as several, each read as a line of its own. It skips the
// first three (its header).
constexpr size_t READER_LINE_BYTES = 1023;
// check_preferences_text counts these lines towards the line limit but never checks their content.
constexpr size_t READER_HEADER_LINES = 3;

// One log line kept until the log can show it; kind picks the message in log_refusal and with it
// which of the other fields are read.
struct Refusal {
    enum Kind {
        language,
        settings_aside,
        settings_kept,
        settings_unwritable,
        unversioned_aside,
        unversioned_kept,
        text,
        more_texts
    };
    Kind kind = language;
    std::string path;
    PreferencesCheck why = PreferencesCheck::fine;
    int error = 0;           // the system's reason, where it gave one
    std::string aside;       // where a settings file went
    std::string group, key;  // a text not taken
    size_t count = 0;        // texts not taken beyond the lines
};

// Filled by note_refusal while there is no log or refusals are held; emptied by
// report_refused_files, which logs it, or by forget_refused_files, which drops it.
std::vector<Refusal> waiting_refusals;
// Set from the start's beginning until its first line is logged.
bool holding_refusals = false;
// Cleared when a refused settings file could not be set aside, when the file cannot be replaced,
// or when an unversioned one stays; only allow_settings_save sets it again.
bool save_allowed = true;

// Missing, unreadable and folder results are not refusals here, so admit_language_file logs
// nothing for them.
bool refused(PreferencesCheck check)
{
    return check == PreferencesCheck::not_regular || check == PreferencesCheck::too_large ||
           check == PreferencesCheck::bad_line;
}

std::string reason_text(const Refusal& r) { return preferences_check_reason(r.why, r.error); }

void log_refusal(const Refusal& r)
{
    const char* path = r.path.c_str();
    switch (r.kind) {
    case Refusal::language:
        log_message(RefLan.text(), path, reason_text(r).c_str());
        break;
    case Refusal::settings_aside:
        log_message(RefSet.text(), path, reason_text(r).c_str(), r.aside.c_str());
        break;
    case Refusal::settings_kept:
        log_message(RefSeN.text(), path, reason_text(r).c_str());
        break;
    case Refusal::settings_unwritable:
        log_message(RefSeW.text(), path, reason_text(r).c_str());
        break;
    case Refusal::unversioned_aside:
        log_message(RefVer.text(), path, r.aside.c_str());
        break;
    case Refusal::unversioned_kept:
        log_message(RefVeN.text(), path, reason_text(r).c_str());
        break;
    case Refusal::text:
        log_message(RefTxt.text(), path, r.key.c_str(), r.group.c_str());
        break;
    case Refusal::more_texts:
        log_message(RefTxN.text(), path, static_cast<int>(r.count));
        break;
    }
}

// Lines queued here keep the order they were noted in, so the later report reads as if logged at
// once.
void note_refusal(const Refusal& r)
{
    if (log_buffer && !holding_refusals)
        log_refusal(r);
    else
        waiting_refusals.push_back(r);
}

}  // namespace

// A system error number wins over the check: a folder comes with EISDIR and so gets the system's
// text, and any other check without an error number falls to RsnKnd.
std::string preferences_check_reason(PreferencesCheck check, int error)
{
    if (error)
        return platform::error_text(error);
    switch (check) {
    case PreferencesCheck::too_large:
        return RsnBig.text();
    case PreferencesCheck::bad_line:
        return RsnLin.text();
    default:
        return RsnKnd.text();
    }
}

// Splits the text as the reader would: a 2500-byte line with no line end counts as three lines of
// 1023, 1023 and 454 bytes, each checked as a line of its own.
PreferencesCheck check_preferences_text(std::string_view text)
{
    size_t lines = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        end = std::min(end, pos + READER_LINE_BYTES);
        std::string_view piece = text.substr(pos, end - pos);
        pos = end;
        // The count includes the header lines, so the limit is on every line the reader would
        // take.
        if (++lines > PREFERENCES_LINE_LIMIT)
            return PreferencesCheck::too_large;
        if (lines <= READER_HEADER_LINES)
            continue;
        // The reader's string functions end a line at its line end or NUL.
        std::string_view line = piece.substr(0, piece.find_first_of(std::string_view("\r\n\0", 3)));
        // Lines starting with '+', ';' or '#', and empty ones, are passed without a check.
        if (line.empty() || line[0] == '+' || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A group is a path below the file's root "."; any other name
            // leaves the reader without a group to put the keys in.
            size_t close = line.find(']');
            // With no ']' the group runs to the line's end: "[./a]" gives "./a" and is taken,
            // "[x]" gives "x" and makes the file bad_line.
            std::string_view group = line.substr(1, close == std::string_view::npos ? close : close - 1);
            if (line.size() >= PREFERENCES_NAME_LIMIT || (group != "." && group.substr(0, 2) != "./"))
                return PreferencesCheck::bad_line;
        } else if (std::min(line.find(':'), line.size()) >= PREFERENCES_NAME_LIMIT) {
            return PreferencesCheck::bad_line;
        }
    }
    return PreferencesCheck::fine;
}

PreferencesCheck check_preferences_file(const std::string& path)
{
    std::string bytes;
    int error = 0;
    return check_preferences_file(path, bytes, error);
}

// bytes holds the file only after a successful read; error is set only for a folder (EISDIR) and
// for a failed read.
PreferencesCheck check_preferences_file(const std::string& path, std::string& bytes, int& error)
{
    error = 0;
    switch (platform::read_small_file(path.c_str(), PREFERENCES_FILE_LIMIT, bytes)) {
    case platform::SmallFileRead::read:
        return check_preferences_text(bytes);
    case platform::SmallFileRead::missing:
        return PreferencesCheck::missing;
    case platform::SmallFileRead::folder:
        error = EISDIR;
        return PreferencesCheck::folder;
    case platform::SmallFileRead::not_regular:
        return PreferencesCheck::not_regular;
    case platform::SmallFileRead::too_large:
        return PreferencesCheck::too_large;
    case platform::SmallFileRead::failed:
        break;
    }
    // Read straight after the failed read, before any other call can change errno.
    error = errno;
    return PreferencesCheck::unreadable;
}

// Avoids a doubled slash: HOME "/home/u/" gives "/home/u/.fltk/" + vendor + "/" + application +
// ".prefs"; without HOME the path starts at "/etc/fltk/".
std::string user_preferences_path(const char* vendor, const char* application)
{
    std::string path;
    if (const char* home = getenv("HOME")) {
        path = home;
        path += !path.empty() && path.back() == '/' ? ".fltk/" : "/.fltk/";
    } else {
        path = "/etc/fltk/";
    }
    return path + vendor + "/" + application + ".prefs";
}

// True only for a file that passed the check or does not exist; false means the reader must not
// get this file.
bool admit_settings_file(const std::string& path)
{
    std::string bytes;
    Refusal r;
    r.why = check_preferences_file(path, bytes, r.error);
    if (r.why == PreferencesCheck::fine || r.why == PreferencesCheck::missing)
        return true;
    r.path = path;
    // Our own file, too large or badly formed: kept under another name, so
    // the next save starts afresh. Anything else stays, and a save over it
    // would destroy what could not be read.
    if (r.why == PreferencesCheck::too_large || r.why == PreferencesCheck::bad_line)
        r.aside = platform::set_file_aside(path, r.why == PreferencesCheck::too_large ? ".too-large" : ".refused");
    // A file not set aside, either because its check gave no reason to move it or because
    // set_file_aside gave an empty name, stays where it was, so saving is barred to keep a save
    // from writing over it.
    r.kind = r.aside.empty() ? Refusal::settings_kept : Refusal::settings_aside;
    if (r.aside.empty())
        save_allowed = false;
    note_refusal(r);
    return false;
}

// Any nonzero error from replace_error bars saving for the session and queues one line naming it.
void check_settings_file_replaceable(const std::string& path)
{
    Refusal r;
    r.error = platform::replace_error(path);
    if (!r.error)
        return;
    r.kind = Refusal::settings_unwritable;
    r.path = path;
    save_allowed = false;
    note_refusal(r);
}

void set_unversioned_settings_aside(const std::string& path)
{
    Refusal r;
    r.path = path;
    r.aside = platform::set_file_aside(path, ".no-version");
    // An empty name means the file could not be moved; errno is taken at once for the line's
    // reason, and saving is barred because the unversioned file is still in place.
    if (r.aside.empty()) {
        r.error = errno;
        save_allowed = false;
    }
    r.kind = r.aside.empty() ? Refusal::unversioned_kept : Refusal::unversioned_aside;
    note_refusal(r);
}

bool settings_save_allowed() { return save_allowed; }

void allow_settings_save() { save_allowed = true; }

// A folder is turned away without a line; missing and unreadable files return true and are left to
// the reader, and only the three refused checks are logged.
bool admit_language_file(const std::string& path)
{
    PreferencesCheck check = check_preferences_file(path);
    if (check == PreferencesCheck::folder)
        return false;
    if (!refused(check))
        return true;
    Refusal r;
    r.path = path;
    r.why = check;
    note_refusal(r);
    return false;
}

// The first REFUSED_TEXT_LINES texts get a line each and any beyond them one line with their
// count; one Refusal is reused, its group and key replaced before each line.
void report_refused_texts(const std::string& path, const std::vector<RefusedText>& texts)
{
    Refusal r;
    r.kind = Refusal::text;
    r.path = path;
    for (size_t i = 0; i < texts.size() && i < REFUSED_TEXT_LINES; ++i) {
        r.group = texts[i].group;
        r.key = texts[i].key;
        note_refusal(r);
    }
    if (texts.size() > REFUSED_TEXT_LINES) {
        r.kind = Refusal::more_texts;
        r.count = texts.size() - REFUSED_TEXT_LINES;
        note_refusal(r);
    }
}

// The hold ends first and the queue is swapped out before logging, so waiting_refusals is already
// empty while the lines are written.
void report_refused_files()
{
    holding_refusals = false;
    std::vector<Refusal> refusals;
    refusals.swap(waiting_refusals);
    for (const Refusal& r : refusals)
        log_refusal(r);
}

// Drops what was queued and holds every later refusal until report_refused_files, so lines of an
// abandoned start are never shown.
void forget_refused_files()
{
    waiting_refusals.clear();
    holding_refusals = true;
}
