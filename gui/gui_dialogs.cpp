// The toolkit's dialogs behind the seam, and the seam's switch.
#include "gui/gui_dialogs.h"

#include <algorithm>

// Before the toolkit: X11 defines CurrentTime as a macro.
#include "core/files.h"
#include "core/text_format.h"
#include "platform/platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/filename.H>

// The text goes in as the argument of "%s", so a '%' in it is shown as it is and never read as a
// format directive.
void GuiDialogs::message(const std::string& text) { fl_message("%s", text.c_str()); }

// Only a path that platform::path_kind calls special is refused; a missing file, a folder or a
// regular one returns false without a dialog.
bool refuse_special_output(const std::string& path)
{
    if (platform::path_kind(path) != platform::PathKind::special)
        return false;
    std::string text;
    append_format(text, fn_OFNRFS.text(), path.c_str());
    // Trailing newlines of the formatted text are dropped, because the message box shows its text
    // exactly as given.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    gui_dialogs().message(text);
    return true;
}

bool GuiDialogs::input(const std::string& title, const std::string& prompt, const std::string& initial,
                       std::string& answer)
{
    // The title is set first, since it applies to the next dialog that opens.
    fl_message_title(title.c_str());
    const char* got = fl_input("%s", initial.c_str(), prompt.c_str());
    // fl_input gives null on cancel, and answer is then left untouched.
    if (!got)
        return false;
    answer = got;
    return true;
}

ChooserResult GuiDialogs::choose(const ChooserRequest& request)
{
    ChooserResult result;
    Fl_File_Chooser chooser(".", request.filter, request.type, request.title);
    chooser.preview(0);
    if (!request.preview_switch)
        chooser.previewButton->hide();
    chooser.sort = fl_casealphasort;
    // A non-empty value wins over directory; the chooser otherwise starts at ".".
    if (request.value && *request.value)
        chooser.value(request.value);
    else if (request.directory && *request.directory)
        chooser.directory(request.directory);
    chooser.show();
    // Waits here until the chooser is hidden, so choose returns only after the user is done.
    while (chooser.shown())
        Fl::wait();
    // The chooser numbers its selections from 1; an entry without a value is skipped.
    for (int i = 1; i <= chooser.count(); ++i)
        if (const char* v = chooser.value(i))
            result.paths.push_back(v);
    if (const char* d = chooser.directory())
        result.directory = d;
    return result;
}

const Fl_Menu_Item* GuiDialogs::popup(const Fl_Menu_Item* items, int x, int y) { return items->popup(x, y); }

bool GuiDialogs::choose_colour(const std::string& title, unsigned char& r, unsigned char& g, unsigned char& b)
{
    // fl_color_chooser gives nonzero for OK; -1 leaves the display mode to the chooser.
    return fl_color_chooser(title.c_str(), r, g, b, -1) != 0;
}

namespace {

// A text drawn as it is: a label would take an '@' in a path for a symbol.
class PlainText : public Fl_Box {
public:
    PlainText(int x, int y, int w, int h, const std::string& text) : Fl_Box(x, y, w, h), text_(text) {}
    void draw() override
    {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        fl_color(FL_FOREGROUND_COLOR);
        // The last argument 0 turns symbol drawing off, so "@" stays literal.
        fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
    }

private:
    std::string text_;
};

// Shared by both button callbacks and the window callback; yes stays false unless the Yes button
// runs, so every other way of closing reads as No.
struct Answer {
    Fl_Window* window = nullptr;
    bool yes = false;
};

void answer_no(Fl_Widget*, void* answer) { static_cast<Answer*>(answer)->window->hide(); }

void answer_yes(Fl_Widget*, void* answer)
{
    static_cast<Answer*>(answer)->yes = true;
    static_cast<Answer*>(answer)->window->hide();
}

}  // namespace

// fl_choice cannot ask this: its Enter button and its Escape button are
// always two different ones, so one of them would replace the file. Here
// Enter presses No, and Escape and the close box answer No as well.
bool GuiDialogs::ask_overwrite(const std::string& question)
{
    // The font is set before measuring so the size matches what PlainText draws.
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    int text_w = 0, text_h = 0;
    fl_measure(question.c_str(), text_w, text_h, 0);
    const int button_w = 90, button_h = 25;
    // At least 50 high so the 50-pixel icon fits; with text 300 wide w is max(380, 210) = 380, and
    // with text_h 50 h is 105.
    text_h = std::max(text_h, 50);
    const int w = std::max(70 + text_w + 10, 2 * button_w + 30), h = 10 + text_h + 10 + button_h + 10;

    Fl_Double_Window window(w, h);
    Answer answer;
    answer.window = &window;
    window.callback(answer_no, &answer);
    Fl_Box icon(10, 10, 50, 50, "?");
    icon.box(FL_THIN_UP_BOX);
    icon.color(FL_BACKGROUND2_COLOR);
    icon.labelfont(FL_TIMES_BOLD);
    icon.labelsize(34);
    icon.labelcolor(FL_BLUE);
    PlainText text(70, 10, text_w, text_h, question);
    Fl_Button yes_button(w - 2 * button_w - 20, h - button_h - 10, button_w, button_h, fl_yes);
    yes_button.callback(answer_yes, &answer);
    Fl_Return_Button no_button(w - button_w - 10, h - button_h - 10, button_w, button_h, fl_no);
    no_button.callback(answer_no, &answer);
    window.end();
    window.set_modal();
    // The window opens with the No button under the mouse pointer.
    window.hotspot(&no_button);
    window.show();
    // Focus on No makes Enter (and Space) answer No.
    no_button.take_focus();
    while (window.shown())
        Fl::wait();
    return answer.yes;
}

static GuiDialogs toolkit_dialogs;
// Starts at the toolkit's dialogs; set_gui_dialogs with null returns here.
static GuiDialogs* dialogs_in_force = &toolkit_dialogs;

GuiDialogs& gui_dialogs() { return *dialogs_in_force; }

void set_gui_dialogs(GuiDialogs* dialogs) { dialogs_in_force = dialogs ? dialogs : &toolkit_dialogs; }
