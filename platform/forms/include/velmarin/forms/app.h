// Where the program runs from, and what it was started with: the parts of
// the application object that need no window.
#pragma once

#include <string>

namespace velmarin::forms {

// App.Path: the folder of the running executable, a path of this machine
// (from /proc/self/exe), without a closing separator unless it is "/".
std::string app_path();
// App.EXEName: the running executable's file name without its extension.
std::string app_exe_name();

// The argument text of the command line (what follows the program's name),
// as main hands it over at start.
const std::string& Command();
void set_command_line(std::string text);

}  // namespace velmarin::forms
