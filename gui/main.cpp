// Tarnwick: the window program over the same core as twk.
#include <FL/Fl.H>

#include "gui/main_window.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform::ignore_file_size_signal();
    gui_start(argc, argv);
    Fl::run();
    gui_finish();
    return 0;
}
