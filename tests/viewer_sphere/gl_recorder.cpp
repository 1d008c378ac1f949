/*
 * Defines the GL entry points the sphere code calls as C functions that draw nothing and only
 * append a GlCall, in call order, to one list shared by the whole process; enum-like arguments
 * (mode, list number, mask) go into the number field, and floats into a, b and c.
 */
#include "gl_recorder.h"

#include <GL/gl.h>

namespace velmarin::test {

// A function-local static, so it exists on first use and keeps its calls across tests until
// someone clears it.
std::vector<GlCall>& gl_calls() {
    static std::vector<GlCall> calls;
    return calls;
}

}  // namespace velmarin::test

using velmarin::test::gl_calls;

extern "C" {

void glBegin(GLenum mode) { gl_calls().push_back({"glBegin", 0, 0, 0, mode}); }
void glEnd() { gl_calls().push_back({"glEnd"}); }
void glColor3f(GLfloat r, GLfloat g, GLfloat b) { gl_calls().push_back({"glColor3f", r, g, b}); }
void glTexCoord2f(GLfloat s, GLfloat t) { gl_calls().push_back({"glTexCoord2f", s, t}); }
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) { gl_calls().push_back({"glVertex3f", x, y, z}); }
void glNewList(GLuint list, GLenum mode) {
    gl_calls().push_back({"glNewList", static_cast<float>(mode), 0, 0, list});
}
void glEndList() { gl_calls().push_back({"glEndList"}); }
void glCallList(GLuint list) { gl_calls().push_back({"glCallList", 0, 0, 0, list}); }
void glClear(GLbitfield mask) { gl_calls().push_back({"glClear", 0, 0, 0, mask}); }
void glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    // x and y are folded into one sum, so a viewport at (0, 0) sized 640 by 480 records 640, 480,
    // 0.
    gl_calls().push_back({"glViewport", static_cast<float>(w), static_cast<float>(h),
                          static_cast<float>(x + y)});
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    // The axis is packed into one code, x + 2y + 4z, so (1,0,0) records 1, (0,1,0) 2 and (0,0,1)
    // 4.
    gl_calls().push_back({"glRotatef", angle, x + 2 * y + 4 * z, 0});
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) { gl_calls().push_back({"glScalef", x, y, z}); }
void glMatrixMode(GLenum mode) { gl_calls().push_back({"glMatrixMode", 0, 0, 0, mode}); }
void glLoadIdentity() { gl_calls().push_back({"glLoadIdentity"}); }

}  // extern "C"
