// The pointer routines and the mouse look: the first movement, the re-centring
// at the screen's edges, the turn by the pointer's travel, and the pointer's
// own jump coming back as a movement.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "viewer_fixture.h"
#include "win_records.h"

namespace velmarin::viewer {
namespace {

// Read before any test runs.
const POINT kCursorPointAtStart = Fare::CursorPoint;

using PointerRoutines = test::HeadlessRunTime;

TEST_F(PointerRoutines, EachReadsOrMovesThePointerThroughItsOwnRecord) {
    EXPECT_EQ(kCursorPointAtStart, (POINT{0, 0})) << "before the first read";

    display->move_pointer(-40, -7);
    Fare::ReadCursor();
    EXPECT_EQ(Fare::CursorPoint, (POINT{-40, -7})) << "left of and above the screen, as it is";

    display->move_pointer(300, 200);
    EXPECT_EQ(FareÖğren::CursorX(), 300);
    EXPECT_EQ(FareÖğren::CursorY(), 200);
    EXPECT_EQ(Fare::CursorPoint, (POINT{-40, -7})) << "one coordinate is read apart";

    display->clear();
    const LONG x = 17, y = 23;
    Fare::PlaceCursor(x, y);
    const std::vector<headless::Request> warp{
        {.kind = headless::Request::Kind::warp, .x = x, .y = y}};
    EXPECT_EQ(display->requests(), warp);
    EXPECT_EQ(Fare::CursorPoint, (POINT{-40, -7}));

    std::vector<bool> hidden;
    for (auto routine : {FareGösterGizle::HidePointer, FareGösterGizle::HidePointer,
                         FareGösterGizle::ShowPointer, FareGösterGizle::ShowPointer}) {
        routine();
        hidden.push_back(display->pointer_hidden());
    }
    EXPECT_EQ(hidden, (std::vector<bool>{true, true, true, false})) << "two hides need two shows";
}

class MouseLook : public ShownViewer {
  protected:
    // Moves the real pointer and lets every event that follows run.
    void move_pointer(POINT p) {
        display->move_pointer(p.x, p.y);
        forms::DoEvents();
    }

    // A movement as a picture box receives it; the event's own position
    // plays no part.
    void mouse_move(const forms::PictureBox& box) {
        SendMessageA(box.hWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
    }

    // The state a step starts from: where the previous step ended and what
    // it read.
    void start_step(POINT last, POINT cursor) {
        forms::DoEvents();
        form->RotX = 0;
        form->RotY = 0;
        form->LastMouseX = static_cast<float>(last.x);
        form->LastMouseY = static_cast<float>(last.y);
        Fare::CursorPoint = cursor;
        form->TourTicks = 7;
        display->clear();
        test::gl_calls().clear();
    }

    POINT last_mouse() const {
        return {static_cast<LONG>(form->LastMouseX), static_cast<LONG>(form->LastMouseY)};
    }
};

TEST_F(MouseLook, TheFirstMovementCentresThePointerAndThePictureFollowsOneEventLate) {
    ASSERT_EQ(form->RotX, 0);
    ASSERT_EQ(form->RotY, 0);
    move_pointer({300, 200});
    EXPECT_EQ(form->RotX, 0);
    EXPECT_EQ(form->RotY, 0);
    EXPECT_EQ(warps(), (std::vector<POINT>{{512, 384}}));
    EXPECT_EQ(Fare::CursorPoint, (POINT{512, 384}));
    EXPECT_EQ(last_mouse(), (POINT{512, 384}));
    EXPECT_EQ(form->TourTicks, 0);
    // The jump to the centre came back as a movement of its own and turned
    // nothing; each movement drew one light frame.
    EXPECT_EQ(frame_calls(),
              (std::vector<std::string>{"glCallList", "swap", "glCallList", "swap"}));

    struct Move {
        POINT to;
        float rot_y, rot_x;
    };
    const Move moves[] = {
        {{528, 384}, 0, 0},   // turns by what the previous step read: nothing
        {{528, 376}, 2, 0},   // 16 pixels right, read last time
        {{528, 376}, 2, -1},  // 8 pixels up, read last time
    };
    for (const Move& m : moves) {
        move_pointer(m.to);
        EXPECT_EQ(form->RotY, m.rot_y) << m.to;
        EXPECT_EQ(form->RotX, m.rot_x) << m.to;
        EXPECT_EQ(Fare::CursorPoint, m.to);
    }
    EXPECT_EQ(warps(), (std::vector<POINT>{{512, 384}})) << "no jump away from the edges";
}

TEST_F(MouseLook, ThePointerGoesBackToTheCentreCloserThanFivePixelsToAnEdge) {
    struct Case {
        const char* what;
        int width, height;
        POINT cursor;
        float rot_y, rot_x;
        std::optional<POINT> centre;  // where the pointer is put back, if it is
    };
    const Case cases[] = {
        {"1920 x 1080, left edge", 1920, 1080, {2, 540}, -119.75f, 0, POINT{960, 540}},
        {"odd width: 682.5 goes to 682", 1365, 767, {1364, 383}, 85.25f, 0, POINT{682, 384}},
        {"x 4", 1024, 768, {4, 384}, -63.5f, 0, POINT{512, 384}},
        {"x 5", 1024, 768, {5, 384}, -63.375f, 0, std::nullopt},
        {"x 1019", 1024, 768, {1019, 384}, 63.375f, 0, std::nullopt},
        {"x 1020", 1024, 768, {1020, 384}, 63.5f, 0, POINT{512, 384}},
        {"y 4", 1024, 768, {512, 4}, 0, -47.5f, POINT{512, 384}},
        {"y 5", 1024, 768, {512, 5}, 0, -47.375f, std::nullopt},
        {"y 763", 1024, 768, {512, 763}, 0, 47.375f, std::nullopt},
        {"y 764", 1024, 768, {512, 764}, 0, 47.5f, POINT{512, 384}},
        {"left of the screen", 1024, 768, {-3, 384}, -64.375f, 0, POINT{512, 384}},
        {"at the width", 1024, 768, {1024, 384}, 64, 0, POINT{512, 384}},
        {"a corner, once", 1024, 768, {2, 3}, -63.75f, -47.625f, POINT{512, 384}},
    };
    for (const Case& c : cases) {
        size_form(c.width, c.height);
        const POINT middle{c.width / 2, c.height / 2};
        start_step(middle, c.cursor);
        mouse_move(form->Picture1);
        EXPECT_EQ(form->RotY, c.rot_y) << c.what;
        EXPECT_EQ(form->RotX, c.rot_x) << c.what;
        EXPECT_EQ(form->TourTicks, 0) << c.what;
        if (c.centre) {
            EXPECT_EQ(warps(), std::vector<POINT>{*c.centre}) << c.what;
            EXPECT_EQ(last_mouse(), *c.centre) << c.what;
            EXPECT_EQ(Fare::CursorPoint, *c.centre) << c.what;
        } else {
            EXPECT_TRUE(warps().empty()) << c.what;
            EXPECT_EQ(last_mouse(), c.cursor) << c.what;
            EXPECT_EQ(Fare::CursorPoint, display->pointer_position()) << c.what;
        }
        // The jump comes back as a movement from the centre: no turn, no
        // further jump.
        forms::DoEvents();
        EXPECT_EQ(form->RotY, c.rot_y) << c.what;
        EXPECT_EQ(form->RotX, c.rot_x) << c.what;
        EXPECT_EQ(warps().size(), c.centre ? 1u : 0u) << c.what;
    }
}

TEST_F(MouseLook, AStepThatFailsStillRestartsTheTour) {
    const POINT pointer = display->pointer_position();
    const POINT cursor{600, 400};
    ASSERT_NE(pointer, cursor);
    start_step({512, 384}, cursor);
    test::gl_fail_next_call_list() = true;
    mouse_move(form->Picture1);
    EXPECT_EQ(form->TourTicks, 0);
    EXPECT_EQ(form->RotY, 11) << "the turn came before the failing redraw";
    EXPECT_EQ(last_mouse(), cursor);
    EXPECT_EQ(Fare::CursorPoint, cursor) << "the pointer was not read after the failure";
}

TEST_F(MouseLook, MovementOverTheHelpOrANoticeTurnsAsOverTheDrawingSurface) {
    forms::PictureBox& notice =
        form->Foto_Orta_Mesaj.Visible() ? form->Foto_Orta_Mesaj : form->Foto_Dusuk_Mesaj;
    ASSERT_TRUE(notice.Visible());
    struct Case {
        const char* what;
        bool notice_shown, help_shown;
        forms::PictureBox* under;
    };
    const Case cases[] = {
        {"the drawing surface", false, false, &form->Picture1},
        {"a notice", true, false, &notice},
        {"the help picture", true, true, &form->Picture2},
    };
    const POINT p{300, 380};
    for (const Case& c : cases) {
        notice.Visible(c.notice_shown);
        if (c.help_shown) SendMessageA(form->Picture1.hWnd(), WM_KEYDOWN, VK_F1, 0);
        start_step({512, 384}, {512, 384});
        RECT r{};
        ASSERT_TRUE(GetWindowRect(c.under->hWnd(), &r));
        ASSERT_TRUE(p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) << c.what;
        move_pointer(p);
        move_pointer(p);
        EXPECT_EQ(form->RotY, -26.5f) << c.what;
        EXPECT_EQ(form->RotX, -0.5f) << c.what;
        EXPECT_EQ(form->TourTicks, 0) << c.what;
    }
}

}  // namespace
}  // namespace velmarin::viewer
