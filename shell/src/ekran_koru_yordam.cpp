#include "velmarin/shell/ekran_koru_yordam.h"

#include <algorithm>
#include <cctype>

#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/mpr.h"
#include "velmarin/platform/user32.h"
#include "velmarin/shell/frm_ayarlar.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/title.h"

namespace velmarin::shell::EkranKoruYordam {

std::int16_t TwipsX = 0;
std::int16_t TwipsY = 0;
std::int32_t PreviewParent = 0;

namespace {

// The host window handle that follows the two characters of the switch,
// read leniently; a number outside 32 bits is an overflow error.
std::int32_t host_window_from_command_line() {
    const std::string& arguments = forms::Command();
    const std::string rest = arguments.size() > 2 ? arguments.substr(2) : std::string();
    return forms::CLng(forms::Val(rest));
}

}  // namespace

void Main() {
    TwipsX = forms::CInt(forms::Screen().TwipsPerPixelX());
    TwipsY = forms::CInt(forms::Screen().TwipsPerPixelY());

    std::string mode = forms::Command().substr(0, 2);
    std::transform(mode.begin(), mode.end(), mode.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (mode.empty()) mode = "/S";

    if (mode == "/C") {
        forms::instance<FrmAyarlar>().Show();
    } else if (mode == "/S") {
        if (!NoWindowTitled(viewer::kTitle)) return;
        forms::instance<viewer::Form1>().Show();
    } else if (mode == "/P") {
        PreviewParent = host_window_from_command_line();
    } else if (mode == "/A") {
        ChangePassword();
    }
}

bool NoWindowTitled(const std::string& caption) {
    return FindWindowA(nullptr, caption.c_str()) == 0;
}

void ChangePassword() {
    PreviewParent = host_window_from_command_line();
    PwdChangePasswordA("SCRSAVE", static_cast<HWND>(PreviewParent), 0, 0);
}

}  // namespace velmarin::shell::EkranKoruYordam
