/*
 * Interns every atom the X11 drivers name in one XInternAtoms request and copies each result into
 * its Atoms field, with one table pairing each name with its member so that the two stay in step.
 */
#include "velmarin/x11/x11_atoms.h"

#include <array>
#include <cstddef>
#include <utility>

namespace velmarin::x11 {
namespace {

// The order of this table is the order of both the request and the reply.
constexpr std::pair<const char*, Atom Atoms::*> kNames[] = {
    {"WM_PROTOCOLS", &Atoms::wm_protocols},
    {"WM_DELETE_WINDOW", &Atoms::wm_delete_window},
    {"WM_STATE", &Atoms::wm_state},
    {"_NET_WM_NAME", &Atoms::net_wm_name},
    {"_NET_WM_ICON_NAME", &Atoms::net_wm_icon_name},
    {"UTF8_STRING", &Atoms::utf8_string},
    {"_NET_WM_STATE", &Atoms::net_wm_state},
    {"_NET_WM_STATE_ABOVE", &Atoms::net_wm_state_above},
    {"_NET_WM_STATE_FULLSCREEN", &Atoms::net_wm_state_fullscreen},
    {"_NET_WM_STATE_SKIP_TASKBAR", &Atoms::net_wm_state_skip_taskbar},
    {"_NET_WM_STATE_MODAL", &Atoms::net_wm_state_modal},
    {"_NET_WM_WINDOW_TYPE", &Atoms::net_wm_window_type},
    {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::net_wm_window_type_dialog},
    {"_NET_ACTIVE_WINDOW", &Atoms::net_active_window},
    {"_NET_WM_ICON", &Atoms::net_wm_icon},
    {"_NET_SUPPORTING_WM_CHECK", &Atoms::net_supporting_wm_check},
    {"_NET_SUPPORTED", &Atoms::net_supported},
    {"_NET_WM_PID", &Atoms::net_wm_pid},
    {"_MOTIF_WM_HINTS", &Atoms::motif_wm_hints},
};
constexpr std::size_t kCount = std::size(kNames);
// Atoms holds only Atom members, so leaving one out of the table makes the sizes differ and stops
// the build.
static_assert(kCount * sizeof(Atom) == sizeof(Atoms), "every atom of the table has a name");

}  // namespace

Atoms Atoms::intern(Display* display) {
    std::array<char*, kCount> names{};
    // XInternAtoms takes char**, so the constant names are cast to fit its signature.
    for (std::size_t i = 0; i < kCount; ++i) names[i] = const_cast<char*>(kNames[i].first);
    std::array<Atom, kCount> values{};
    // With False, atoms the server does not know yet are created, so none comes back as None.
    XInternAtoms(display, names.data(), static_cast<int>(kCount), False, values.data());
    Atoms atoms{};
    // Values come back in request order, so value i belongs to the member of entry i.
    for (std::size_t i = 0; i < kCount; ++i) atoms.*(kNames[i].second) = values[i];
    return atoms;
}

}  // namespace velmarin::x11
