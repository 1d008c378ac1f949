#include "velmarin/shell/ekran_koru_yordam.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "velmarin/forms/app.h"
#include "velmarin/forms/forms.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/advapi32.h"
#include "velmarin/platform/mpr.h"
#include "velmarin/platform/user32.h"
#include "velmarin/shell/frm_ayarlar.h"
#include "velmarin/shell/frm_onizleme.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/title.h"

namespace velmarin::shell::EkranKoruYordam {

std::int16_t TwipsX = 0;
std::int16_t TwipsY = 0;
std::int32_t PreviewParent = 0;
RECT PreviewRect{0, 0, 0, 0};
LONG_PTR OldPreviewProc = 0;
bool PreviewEmbedded = false;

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
        forms::instance<FrmÖnizleme>().Load();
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

void HookPreview(const HWND& window) {
    OldPreviewProc = SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&PreviewProc));
}

void UnhookPreview(const HWND& window) {
    if (OldPreviewProc == 0) return;
    SetWindowLongA(window, GWL_WNDPROC, OldPreviewProc);
    OldPreviewProc = 0;
}

LRESULT PreviewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OldPreviewProc == 0) return 0;
    if (message == WM_CLOSE) {
        // The host closes the card: take the picture box back into the hidden
        // form instead of letting it be destroyed; the timer ends the preview.
        FrmÖnizleme& preview = forms::instance<FrmÖnizleme>();
        SetParent(preview.Picture1.hWnd(), preview.hWnd());
        PreviewEmbedded = false;
        return 0;
    }
    return CallWindowProcA(OldPreviewProc, window, message, wParam, lParam);
}

std::int16_t CheckPassword() {
    // Taking the viewer's window loads the viewer first, as it would be.
    viewer::Form1& form = forms::instance<viewer::Form1>();
    if (!form.Loaded()) form.Load();
    const HWND viewer = form.hWnd();
    return static_cast<std::int16_t>(VerifyScreenSavePwd(viewer) & 0xFFFF);
}

bool PasswordFlagSet() {
    return forms::Val(ReadRegValue(static_cast<std::int32_t>(HKEY_CURRENT_USER),
                                   "Control Panel\\Desktop", "ScreenSaveUsePassword")) != 0;
}

std::string ReadRegValue(std::int32_t root_key, const std::string& subkey,
                         const std::string& value_name) {
    const HKEY root = static_cast<HKEY>(root_key);
    if (root < 0x80000000u || root > 0x80000006u) return {};
    HKEY key = 0;
    if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, &key) != 0) return {};

    constexpr DWORD kBufferSize = 255;
    std::string buffer(kBufferSize, ' ');
    DWORD stored_length = kBufferSize;
    DWORD type = 0;
    std::string result;
    if (RegQueryValueExA(key, value_name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &stored_length) == 0) {
        std::string text = buffer;
        if (type == REG_DWORD) {
            const auto byte = [&](int i) { return static_cast<unsigned char>(buffer[i]); };
            const double value =
                byte(0) + 256.0 * byte(1) + 65536.0 * byte(2) + 16777216.0 * byte(3);
            // Held in single precision, then written with at least three digits.
            const float single = static_cast<float>(value);
            char digits[32];
            std::snprintf(digits, sizeof digits, "%03.0f", static_cast<double>(single));
            text = digits;
        }
        // The stored length counts a string's terminating zero; a value with
        // no data at all reads as empty.
        if (stored_length > 0) result = text.substr(0, stored_length - 1);
    }
    RegCloseKey(key);
    return result;
}

}  // namespace velmarin::shell::EkranKoruYordam
