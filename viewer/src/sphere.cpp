#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/numbers.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/viewer/form1.h"

namespace velmarin::viewer {

namespace {

// This decimal literal, slightly below the double nearest to pi, is the one
// every angle of the sphere is computed with.
constexpr double kPi = 3.14159265358979;
constexpr double kColumns = 64;  // columns per band; half as many bands
constexpr double kRadius = 80;
constexpr double kScale = 100;
constexpr GLuint kSphereList = 1;

}  // namespace

void Form1::Objekt() {
    // Without a current context the GL takes none of these calls (the
    // paints of the load's first, zero-size resizes): nothing to compute.
    if (wglGetCurrentContext() == 0) return;
    const double two_pi = kPi * 2;
    const double half_pi = kPi / 2;
    // The loop bound admits 32 bands: i runs while it does not exceed
    // n/2 - 2*pi/n = 31.90...
    for (double i = 0; i <= kColumns / 2 - two_pi / kColumns; i += 1) {
        const double lower = (two_pi * i) / kColumns - half_pi;
        const double upper = (two_pi * (i + 1)) / kColumns - half_pi;
        forms::try_step([] { glBegin(GL_QUAD_STRIP); });
        forms::try_step([] { glColor3f(1, 1, 1); });
        for (double j = 0; j <= kColumns; j += 1) {
            const double longitude = (two_pi * j) / kColumns;
            const double s = j / kColumns;
            forms::try_step([&] {
                glTexCoord2f(static_cast<GLfloat>(s),
                             static_cast<GLfloat>((2 * (i + 1)) / kColumns));
                glVertex3f(static_cast<GLfloat>(
                               kScale * (kRadius * (std::cos(upper) * std::cos(longitude)))),
                           static_cast<GLfloat>(kScale * (kRadius * std::sin(upper))),
                           static_cast<GLfloat>(
                               kScale * (kRadius * (std::cos(upper) * std::sin(longitude)))));
            });
            forms::try_step([&] {
                glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>((2 * i) / kColumns));
                glVertex3f(static_cast<GLfloat>(
                               kScale * (kRadius * (std::cos(lower) * std::cos(longitude)))),
                           static_cast<GLfloat>(kScale * (kRadius * std::sin(lower))),
                           static_cast<GLfloat>(
                               kScale * (kRadius * (std::cos(lower) * std::sin(longitude)))));
            });
        }
        forms::try_step([] { glEnd(); });
    }
}

void Form1::model_view_step() {
    forms::try_step([] { glMatrixMode(GL_MODELVIEW); });
    forms::try_step([] { glLoadIdentity(); });
    forms::try_step([this] { glRotatef(RotX, 1, 0, 0); });
    forms::try_step([this] { glRotatef(RotY, 0, 1, 0); });
    forms::try_step([this] { glRotatef(RotZ, 0, 0, 1); });
    forms::try_step([this] { glScalef(ViewScale, ViewScale, ViewScale); });
}

void Form1::otoc() {
    model_view_step();
    Picture1_Paint();
}

void Form1::Picture1_Paint() {
    forms::try_step([] { glNewList(kSphereList, GL_COMPILE_AND_EXECUTE); });
    forms::try_step([] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); });
    forms::try_step([this] { Objekt(); });
    forms::try_step([] { glEndList(); });
    forms::try_step([this] { SwapBuffers(Picture1.hDC()); });
}

void Form1::Pohled() {
    const GLsizei width = forms::CLng(Picture1.ScaleWidth());
    const GLsizei height = forms::CLng(Picture1.ScaleHeight());
    // A surface of no height has no aspect ratio: while the form is sized to
    // nothing during its load, the viewport and projection are left as they
    // are, and the next size change sets them.
    if (height == 0) return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    kamera();
}

void Form1::kamera() {
    const double aspect =
        static_cast<double>(Picture1.ScaleWidth()) / static_cast<double>(Picture1.ScaleHeight());
    gluPerspective(static_cast<double>(FieldOfView), aspect, 1, 100000);
    gluLookAt(EyeX, EyeY, EyeZ, CenterX, CenterY, CenterZ, 0, 1, 0);
}

void Form1::LightRedraw() {
    model_view_step();
    glCallList(kSphereList);
    SwapBuffers(Picture1.hDC());
}

void Form1::FullRedraw() {
    otoc();
    Pohled();
    Picture1_Paint();
}

}  // namespace velmarin::viewer
