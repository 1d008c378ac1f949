// The program's two names.
#pragma once

namespace velmarin::viewer {

// The caption of every form of the program, and the marker of a running copy.
inline constexpr const char* kTitle = "Velmarin";

// The application title, which the error boxes bear.
inline constexpr const char* kApplicationTitle = "Ondravik";

}  // namespace velmarin::viewer
