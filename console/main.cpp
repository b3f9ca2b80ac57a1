// twk: the command-line front-end of the core.
#include "console/twk_main.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    platform::ignore_file_size_signal();
    return twk_main(argc, argv);
}
