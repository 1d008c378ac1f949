// Message boxes and the saving of pictures.
#include "forms_internal.h"
#include "velmarin/forms/errors.h"
#include "velmarin/platform/dialog.h"
#include "velmarin/platform/paths.h"

namespace velmarin::forms {

// Only the OK-only button set is accepted, with or without the critical icon. Any other flag
// throws before a dialog is built, and any call that returns gives vbOK.
int MsgBox(const std::string& prompt, int buttons, const std::string& title) {
    if ((buttons & ~vbCritical) != vbOKOnly)
        throw RuntimeError(ErrorNumber::unsupported,
                           "message boxes offer the OK button and the critical icon only");
    platform::DialogSpec spec;
    const detail::FormState* active = detail::run_time().active;
    // With no active form the dialog has owner 0. An empty title falls back to the application
    // title.
    spec.owner = active != nullptr ? active->window : 0;
    spec.title = title.empty() ? App().Title : title;
    spec.text = prompt;
    spec.icon =
        (buttons & vbCritical) ? platform::DialogIcon::critical : platform::DialogIcon::none;
    spec.buttons = {"OK"};
    // The driver's result is not read, because a box whose only button is OK has nothing else to
    // report.
    platform::dialog_driver().run_modal(spec);
    return vbOK;
}

void SavePicture(const platform::Picture& picture, const std::string& path) {
    std::vector<std::uint8_t> image;
    SavePicture(picture, path, image);
}

void SavePicture(const platform::Picture& picture, const std::string& path,
                 std::vector<std::uint8_t>& image) {
    // The path becomes an opened folder plus a file name, and the picture writes itself there as a
    // BMP. The two-argument overload hands save_bmp a throwaway vector.
    const platform::FolderEntry file = platform::open_folder_of(path);
    picture.save_bmp(file.folder.get(), file.name, image);
}

}  // namespace velmarin::forms
