// The start-up's reading of the command line on any line, on the headless
// run time: the first two characters choose the mode, and for the preview and
// the password dialog the rest of the line is read as the host window. The
// start either runs its mode or ends with an overflow error for a handle
// beyond 32 bits; nothing else may go wrong. The viewer and the information
// window read no more of the line and show pictures, so they are left out.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

// How the tests end a program on the headless run time, and ready the next.
#include "end_forms.h"
#include "fuzz_support.h"
#include "velmarin/forms/app.h"
#include "velmarin/forms/errors.h"
#include "velmarin/forms/forms.h"
#include "velmarin/headless/install.h"
#include "velmarin/shell/ekran_koru_yordam.h"

namespace {

using velmarin::fuzz::require;

namespace forms = velmarin::forms;
namespace headless = velmarin::headless;
namespace platform = velmarin::platform;
namespace module = velmarin::shell::EkranKoruYordam;

// A fresh headless run time, as a process starts with.
headless::HeadlessDialogDriver& start_run_time() {
    forms::set_end_hook([] {});
    headless::HeadlessDialogDriver& driver = headless::install_drivers().dialogs;
    module::TwipsX = 0;
    module::TwipsY = 0;
    module::PreviewParent = 0;
    module::PreviewRect = {0, 0, 0, 0};
    module::OldPreviewProc = 0;
    module::PreviewEmbedded = false;
    return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Drive C and the registry, private for the whole run.
    static const velmarin::fuzz::PrivateDriveC drive(/*own_registry=*/true);
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string mode = line.substr(0, 2);
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (mode.empty() || mode == "/S" || mode == "/C") return 0;

    headless::HeadlessDialogDriver& dialogs = start_run_time();
    forms::set_command_line(line);
    if (mode == "/A") dialogs.push_answer({1, {"", ""}});  // Cancel
    bool overflowed = false;
    try {
        module::Main();
    } catch (const forms::RuntimeError& error) {
        require(error.number() == forms::ErrorNumber::overflow, "an error other than overflow");
        overflowed = true;
    } catch (const forms::EndRequested&) {
    }
    const bool reads_handle = mode == "/P" || mode == "/A";
    require(reads_handle || (!overflowed && module::PreviewParent == 0),
            "a mode that reads no handle read one");
    require(mode != "/A" || overflowed || dialogs.shown().size() == 1,
            "the password mode showed no dialog");
    velmarin::test::end_and_release_forms();
    return 0;
}
