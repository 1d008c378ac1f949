#include <string>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/files.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/kernel32.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

void Form1::ekran_koruyucu_yap() {
    constexpr UINT kBufferSize = 145;
    char buffer[kBufferSize] = {};
    const UINT length = GetSystemDirectoryA(buffer, kBufferSize);
    // Without a system directory that fits the buffer there is nowhere to
    // copy to: that is a failure of the copy, reported to the caller.
    if (length == 0 || length >= kBufferSize) {
        throw RuntimeError(ErrorNumber::path_not_found, "The system directory cannot be found");
    }
    const std::string system_directory(buffer, length);
    const std::string source = forms::App().Path() + "\\" + forms::App().EXEName() + ".exe";
    const std::string destination = system_directory + "\\" + forms::App().EXEName() + ".scr";
    forms::FileCopy(source, destination);
}

}  // namespace velmarin::viewer
