// The program's entry: connects to the X display, installs its drivers, and
// hands the command line to the start-up procedure through the run time.
#include <cstdio>
#include <exception>
#include <string>

#include "velmarin/forms/app.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/error.h"
#include "velmarin/platform/termination.h"
#include "velmarin/resources/resources.h"
#include "velmarin/shell/ekran_koru_yordam.h"
#include "velmarin/viewer/title.h"
#include "velmarin/x11/install.h"

namespace {

// The argument text is what follows the program's name, as one line.
std::string argument_text(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // From the start: a signal that comes during the start-up is taken up
        // once the message loop runs, after the start-up's own files are gone.
        velmarin::platform::catch_termination_signals();
        velmarin::x11::install_drivers(nullptr);
    } catch (const velmarin::RuntimeError& error) {
        std::fprintf(stderr, "velmarin: %s\n", error.what());
        return 1;
    }
    namespace forms = velmarin::forms;
    forms::App().Title = velmarin::viewer::kApplicationTitle;
    forms::set_program_icon(velmarin::resources::icon_size, velmarin::resources::icon_size,
                            velmarin::resources::icon_rgb());
    forms::set_command_line(argument_text(argc, argv));
    const int status = forms::run(&velmarin::shell::EkranKoruYordam::Main);
    velmarin::x11::uninstall_drivers();
    return status;
}
