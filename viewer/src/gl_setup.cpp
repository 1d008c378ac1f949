/*
 * Prepares GL on Picture1's device context: it resets the rotation, chooses and sets a pixel
 * format, creates a context and makes it current, sets up clearing, depth testing, flat shading
 * and texturing, and loads the texture. A std::exception thrown by any of these shows the general
 * error box and ends with status 1.
 */
#include <GL/gl.h>

#include <exception>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/forms.h"
#include "velmarin/platform/gdi32.h"
#include "velmarin/viewer/form1.h"
#include "velmarin/viewer/glinicializace.h"

namespace velmarin::viewer {

namespace {

// The text of the general error box. The support number is a placeholder
// that reaches nobody.
constexpr const char* kGeneralErrorText =
    "Hata Oluştu - 0 000 000 00 00 Telefona bildire bildirebilirsiniz?";

}  // namespace

void Form1::opengl_ayarlar1() {
    try {
        // A ViewScale that is already set is kept; only zero gets the starting 0.6.
        if (ViewScale == 0) ViewScale = 0.6f;
        RotX = 0;
        RotY = 0;
        RotZ = 0;
        GLinicializace::SetupPixelFormat(Picture1.hDC());
        const HGLRC context = wglCreateContext(Picture1.hDC());
        wglMakeCurrent(Picture1.hDC(), context);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glShadeModel(GL_FLAT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        LoadGLTextures();
    } catch (const std::exception&) {
        forms::MsgBox(kGeneralErrorText);
        forms::End(1);
    }
}

}  // namespace velmarin::viewer
