// The sphere's vertices and the GL calls of each redraw, as the GL recorder
// sees them.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gl_recorder.h"
#include "headless_run_time.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::viewer {
namespace {

using test::gl_calls;
using test::GlCall;

// One recorded glVertex3f with the texture point s, t that was current when it was issued.
struct Vertex {
    float s, t, x, y, z;
};

// Runs Form1 on the headless run time with a recording GL; each test starts from a loaded form and
// an empty call log.
class SphereTest : public test::HeadlessRunTime {
  protected:
    SphereTest() : HeadlessRunTime(std::make_unique<test::RecordingGl>()) {}

    void SetUp() override {
        HeadlessRunTime::SetUp();
        form = &forms::instance<Form1>();
        form->Load();
        // Load's own drawing is dropped here, so counts and sequences in each test cover only the
        // calls the test makes.
        gl_calls().clear();
    }

    // The vertices of the calls recorded, each with the texture point given
    // just before it.
    static std::vector<Vertex> vertices() {
        std::vector<Vertex> out;
        // A vertex that no glTexCoord2f preceded keeps -1 for s and t, which none of the expected
        // values use.
        float s = -1, t = -1;
        for (const GlCall& call : gl_calls()) {
            if (call.name == "glTexCoord2f") {
                s = call.values.at(0);
                t = call.values.at(1);
            } else if (call.name == "glVertex3f") {
                out.push_back({s, t, call.values.at(0), call.values.at(1), call.values.at(2)});
            }
        }
        return out;
    }

    // Strips out the per-vertex calls and the strip brackets, so a redraw's sequence can be
    // compared without its 4160 vertices.
    static std::vector<std::string> names_without_sphere() {
        std::vector<std::string> names;
        for (const GlCall& call : gl_calls()) {
            if (call.name == "glTexCoord2f" || call.name == "glVertex3f" ||
                call.name == "glColor3f" || call.name == "glBegin" || call.name == "glEnd")
                continue;
            names.push_back(call.name);
        }
        return names;
    }

    static long count(const std::string& name) {
        return std::count_if(gl_calls().begin(), gl_calls().end(),
                             [&](const GlCall& c) { return c.name == name; });
    }

    Form1* form = nullptr;
};

TEST_F(SphereTest, ThirtyTwoWhiteQuadStripsOfSixtyFivePairs) {
    form->Objekt();
    // 32 bands of 65 columns, each column an upper and a lower vertex: 32 × 65 × 2 = 4160.
    ASSERT_EQ(count("glBegin"), 32);
    EXPECT_EQ(count("glEnd"), 32);
    EXPECT_EQ(vertices().size(), 4160u);
    // Every strip opens with white, then pairs of texture point and vertex.
    const auto& calls = gl_calls();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name != "glBegin") continue;
        EXPECT_EQ(calls[i].enums, std::vector<unsigned>{GL_QUAD_STRIP});
        ASSERT_LT(i + 2, calls.size());
        EXPECT_EQ(calls[i + 1], (GlCall{"glColor3f", {}, {1, 1, 1}}));
        EXPECT_EQ(calls[i + 2].name, "glTexCoord2f");
    }
}

// Without a current context the GL would take none of the calls, so the
// paints of the load's zero-size resizes compute no sphere.
TEST_F(SphereTest, NoSphereIsComputedWithoutACurrentContext) {
    const HGLRC context = wglGetCurrentContext();
    ASSERT_NE(context, 0u);
    // With no context current, Objekt must record nothing; re-binding the same context on
    // Picture1's DC then gives the full sphere again.
    ASSERT_EQ(wglMakeCurrent(0, 0), TRUE);
    form->Objekt();
    EXPECT_TRUE(gl_calls().empty());
    ASSERT_EQ(wglMakeCurrent(form->Picture1.hDC(), context), TRUE);
    form->Objekt();
    EXPECT_EQ(vertices().size(), 4160u);
}

TEST_F(SphereTest, VerticesLieWhereTheViewExpectsThem) {
    form->Objekt();
    const auto v = vertices();
    // Each band holds 65 columns of two vertices, so 130 per band, the upper vertex first: band
    // 16, column 48, lower gives 16 × 130 + 96 + 1 = 2177.
    const auto at = [&](int band, int column, bool upper) {
        return v[static_cast<std::size_t>(band * 130 + column * 2 + (upper ? 0 : 1))];
    };
    struct Case {
        const char* what;
        Vertex vertex;
        Vertex expected;
    };
    // The radius is 8000 and bands and columns both step 5.625 degrees; band 0's upper edge sits
    // at t = 1/32 = 0.03125, with x = 8000·sin(5.625°) ≈ 784.137 and y = -8000·cos(5.625°) ≈
    // -7961.478.
    const Case cases[] = {
        {"band 0 column 0, upper edge", at(0, 0, true), {0, 0.03125f, 784.137f, -7961.478f, 0}},
        {"band 0 column 0, the south pole", at(0, 0, false), {0, 0, 0, -8000, 0}},
        {"band 16 column 48, the start view's centre",
         at(16, 48, false),
         {0.75f, 0.5f, 0, 0, -8000}},
        {"band 31 column 0, the north pole", at(31, 0, true), {0, 1, 0, 8000, 0}},
        {"column 16 on the equator looks along +z", at(16, 16, false), {0.25f, 0.5f, 0, 0, 8000}},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.vertex.s, c.expected.s) << c.what;
        EXPECT_FLOAT_EQ(c.vertex.t, c.expected.t) << c.what;
        EXPECT_NEAR(c.vertex.x, c.expected.x, 0.01) << c.what;
        EXPECT_NEAR(c.vertex.y, c.expected.y, 0.01) << c.what;
        EXPECT_NEAR(c.vertex.z, c.expected.z, 0.01) << c.what;
    }
    // Column 64 closes every band on column 0, with s = 1.
    for (int band = 0; band < 32; ++band) {
        // Column 64 repeats column 0's position and t but with s = 1, so the texture wraps onto
        // the same seam without a gap.
        for (bool upper : {true, false}) {
            const Vertex first = at(band, 0, upper), last = at(band, 64, upper);
            EXPECT_EQ(last.s, 1.0f);
            EXPECT_EQ(last.t, first.t);
            EXPECT_NEAR(last.x, first.x, 0.01);
            EXPECT_NEAR(last.y, first.y, 0.01);
            EXPECT_NEAR(last.z, first.z, 0.01);
        }
    }
}

TEST_F(SphereTest, EachRedrawMakesItsOwnCallsAndFrames) {
    struct Case {
        const char* what;
        void (Form1::*redraw)();
        std::vector<std::string> calls;
    };
    // Each redraw's expected sequence is built from these pieces: a full redraw paints, sets the
    // projection, then paints again, while otoc paints once and Pohled sets the projection alone.
    const std::vector<std::string> model_view{"glMatrixMode", "glLoadIdentity", "glRotatef",
                                              "glRotatef",    "glRotatef",      "glScalef"};
    const std::vector<std::string> paint{"glNewList", "glClear", "glEndList", "swap"};
    const std::vector<std::string> projection{"glViewport", "glMatrixMode", "glLoadIdentity"};
    const auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A light redraw issues no glNewList; it only replays the compiled list and swaps.
    const std::vector<std::string> replay{"glCallList", "swap"};
    const std::vector<std::string> light = join({model_view, replay});
    const std::vector<std::string> full = join({model_view, paint, projection, paint});
    const std::vector<std::string> model_view_and_paint = join({model_view, paint});
    const Case cases[] = {
        {"a light redraw replays the list once", &Form1::LightRedraw, light},
        {"a full redraw paints with the old projection, then with the new", &Form1::FullRedraw,
         full},
        {"otoc paints once", &Form1::otoc, model_view_and_paint},
        {"Pohled only sets the viewport and projection", &Form1::Pohled, projection},
    };
    // A non-zero height lets Pohled set the projection, and the 640 by 480 is checked against the
    // recorded viewport below.
    form->Picture1.Width(640);
    form->Picture1.Height(480);
    for (const Case& c : cases) {
        gl_calls().clear();
        (form->*c.redraw)();
        EXPECT_EQ(names_without_sphere(), c.calls) << c.what;
    }
    // The loop ends on the Pohled case, so the only viewport left in the log is the one Pohled
    // set.
    const auto viewport = std::find_if(gl_calls().begin(), gl_calls().end(),
                                       [](const GlCall& c) { return c.name == "glViewport"; });
    ASSERT_NE(viewport, gl_calls().end());
    EXPECT_EQ(viewport->values, (std::vector<float>{0, 0, 640, 480})) << "the whole picture";
}

// With the recorder's axis codes, the rotations about x, y and z record 1, 2 and 4, and the scale
// follows all three.
TEST_F(SphereTest, TheModelViewTurnsAboutXThenYThenZAndScalesLast) {
    form->RotX = 10;
    form->RotY = 20;
    form->RotZ = 0;
    form->ViewScale = 0.6f;
    form->LightRedraw();
    std::vector<GlCall> steps;
    for (const GlCall& call : gl_calls())
        if (call.name == "glRotatef" || call.name == "glScalef") steps.push_back(call);
    const std::vector<GlCall> expected{
        {"glRotatef", {}, {10, 1, 0, 0}},
        {"glRotatef", {}, {20, 0, 1, 0}},
        {"glRotatef", {}, {0, 0, 0, 1}},
        {"glScalef", {}, {0.6f, 0.6f, 0.6f}},
    };
    EXPECT_EQ(steps, expected);
}

TEST_F(SphereTest, TheListIsNumberOneAndCompiledWhileDrawn) {
    form->otoc();
    auto list = std::find_if(gl_calls().begin(), gl_calls().end(),
                             [](const GlCall& c) { return c.name == "glNewList"; });
    ASSERT_NE(list, gl_calls().end());
    // List number 1 is compiled with GL_COMPILE_AND_EXECUTE, so the paint that builds the list
    // also draws it.
    EXPECT_EQ(list->enums, (std::vector<unsigned>{1, GL_COMPILE_AND_EXECUTE}));
    auto clear = std::find_if(gl_calls().begin(), gl_calls().end(),
                              [](const GlCall& c) { return c.name == "glClear"; });
    ASSERT_NE(clear, gl_calls().end());
    EXPECT_EQ(clear->enums, std::vector<unsigned>{GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT});
}

// With a height of 0, Pohled must return before it sets either the viewport or a matrix mode.
TEST_F(SphereTest, AViewOfNoHeightSetsNoProjection) {
    form->Picture1.Width(640);
    form->Picture1.Height(0);
    form->Pohled();
    EXPECT_EQ(count("glViewport"), 0);
    EXPECT_EQ(count("glMatrixMode"), 0);
}

TEST_F(SphereTest, TheWheelStepsTheFieldOfViewByFourWithinItsBounds) {
    struct Case {
        std::int32_t start;
        std::vector<std::int32_t> distances;
        std::vector<std::int32_t> expected;
    };
    // The distance sits in the signed high word: negative widens the field by 4 and zero or
    // positive narrows it by 4, within 60 to 120. So 119 widened stops at 120 rather than 123, and
    // 62 narrowed stops at 60.
    const auto toward = static_cast<std::int32_t>(0xFF880000u);  // -120 in the high word
    const std::int32_t away = 120 << 16;
    const Case cases[] = {
        {100, std::vector<std::int32_t>(6, toward), {104, 108, 112, 116, 120, 120}},
        {100, std::vector<std::int32_t>(11, away), {96, 92, 88, 84, 80, 76, 72, 68, 64, 60, 60}},
        {119, {toward}, {120}},
        {62, {away}, {60}},
        {100, {0}, {96}},                                        // no distance narrows
        {100, {static_cast<std::int32_t>(0xFF100000u)}, {104}},  // -240 widens by 4 only
        {100, {(120 << 16) | 0xFFFF}, {96}},                     // the low word plays no part
    };
    for (const Case& c : cases) {
        form->FieldOfView = c.start;
        // A known tick count shows afterwards whether the wheel touched the tour.
        form->TourTicks = 7;
        std::vector<std::int32_t> seen;
        gl_calls().clear();
        for (std::int32_t distance : c.distances) {
            form->scroll_move(distance);
            seen.push_back(form->FieldOfView);
        }
        EXPECT_EQ(seen, c.expected) << "from " << c.start;
        // Each wheel step makes one full redraw, and a full redraw paints, and so swaps, twice.
        EXPECT_EQ(count("swap"), 2 * static_cast<long>(c.distances.size())) << "full redraws";
        EXPECT_EQ(form->TourTicks, 7) << "the wheel is no activity for the tour";
    }
}

}  // namespace
}  // namespace velmarin::viewer
