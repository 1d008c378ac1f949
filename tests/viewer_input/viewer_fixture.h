// A viewer shown on the headless run time, with its GL calls and frames
// recorded in the order they happen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "headless_run_time.h"
#include "velmarin/platform/user32.h"
#include "velmarin/viewer/fare.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::viewer {

class ShownViewer : public test::HeadlessRunTime {
  protected:
    ShownViewer() : HeadlessRunTime(std::make_unique<test::RecordingGl>()) {}

    void SetUp() override {
        HeadlessRunTime::SetUp();
        Fare::CursorPoint = {0, 0};
        ActiveAtStart = 0;
        test::gl_fail_next_call_list() = false;
        form = &forms::instance<Form1>();
        form->Show();
        forms::DoEvents();
        test::gl_calls().clear();
        display->clear();
    }

    // After an exit path has run, puts back what it took down (the wheel hook
    // and the hidden pointer) and lets events run again.
    void resume_after_exit() {
        forms::reset_after_end();
        HWND picture = form->Picture1.hWnd();
        GLinicializace::HookWheel(picture);
        ShowCursor(FALSE);
    }

    // The calls that make up frames: replays, compiles, projections, swaps.
    static std::vector<std::string> frame_calls() {
        std::vector<std::string> names;
        for (const test::GlCall& call : test::gl_calls()) {
            if (call.name == "glCallList" || call.name == "glNewList" ||
                call.name == "glViewport" || call.name == "swap")
                names.push_back(call.name);
        }
        return names;
    }

    // Where the pointer was sent, in order.
    std::vector<POINT> warps() const {
        std::vector<POINT> found;
        for (const headless::Request& request : display->requests())
            if (request.kind == headless::Request::Kind::warp)
                found.push_back({request.x, request.y});
        return found;
    }

    // Sets the form's inner size in pixels (at 15 twips a pixel).
    void size_form(int width, int height) {
        form->Move(0, 0, static_cast<forms::Single>(width * 15),
                   static_cast<forms::Single>(height * 15));
        forms::DoEvents();
        test::gl_calls().clear();
        display->clear();
    }

    Form1* form = nullptr;
};

}  // namespace velmarin::viewer
