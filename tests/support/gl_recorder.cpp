/*
 * Replaces the GL entry points with C functions that append each call to one process-wide vector,
 * with its integer arguments and float arguments kept apart. glEnable and glDisable also keep a
 * set of the capabilities switched on. A one-shot flag makes the next glCallList throw a
 * RuntimeError instead of being recorded. The record, the set and the flag are function-local
 * statics, so they last across tests until a test resets them.
 */
#include "gl_recorder.h"

#include <GL/gl.h>

#include "velmarin/platform/error.h"

namespace velmarin::test {

// A function-local static exists before the first GL call, whatever order other files start their
// statics in; nothing here ever empties it.
std::vector<GlCall>& gl_calls() {
    static std::vector<GlCall> calls;
    return calls;
}

// Filters a copy and leaves the record as it is; passing {"swap"}, for example, drops the buffer
// swaps so that only drawing calls are compared.
std::vector<GlCall> gl_calls_without(const std::set<std::string>& names) {
    std::vector<GlCall> kept;
    for (const GlCall& call : gl_calls())
        if (!names.contains(call.name)) kept.push_back(call);
    return kept;
}

std::set<unsigned>& gl_enabled() {
    static std::set<unsigned> enabled;
    return enabled;
}

// Returned by reference, so a test sets it and glCallList clears it.
bool& gl_fail_next_call_list() {
    static bool fail = false;
    return fail;
}

}  // namespace velmarin::test

namespace {

void record(const char* name, std::vector<unsigned> enums, std::vector<float> values = {}) {
    velmarin::test::gl_calls().push_back({name, std::move(enums), std::move(values)});
}

// Reads exactly four floats from the caller's array.
std::vector<float> four(const GLfloat* params) {
    return {params[0], params[1], params[2], params[3]};
}

}  // namespace

extern "C" {

// The sphere and its list.
void glBegin(GLenum mode) {
    record("glBegin", {mode});
}
void glEnd() {
    record("glEnd", {});
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    record("glColor3f", {}, {r, g, b});
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    record("glTexCoord2f", {}, {s, t});
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    record("glVertex3f", {}, {x, y, z});
}
void glNewList(GLuint list, GLenum mode) {
    record("glNewList", {list, mode});
}
void glEndList() {
    record("glEndList", {});
}
void glCallList(GLuint list) {
    // The flag is cleared before the throw, so only one call fails and the next glCallList is
    // replayed and recorded; the failing call itself is not recorded.
    if (velmarin::test::gl_fail_next_call_list()) {
        velmarin::test::gl_fail_next_call_list() = false;
        throw velmarin::RuntimeError(velmarin::ErrorNumber::unsupported,
                                     "the list cannot be replayed");
    }
    record("glCallList", {list});
}
void glClear(GLbitfield mask) {
    record("glClear", {mask});
}

// The view.
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    // Integer sizes up to 2^24 convert to float exactly, so the recorded viewport matches the
    // integers that were passed.
    record("glViewport", {},
           {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
            static_cast<float>(height)});
}
void glMatrixMode(GLenum mode) {
    record("glMatrixMode", {mode});
}
void glLoadIdentity() {
    record("glLoadIdentity", {});
}
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    record("glRotatef", {}, {angle, x, y, z});
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    record("glScalef", {}, {x, y, z});
}

// The switches and the lighting.
void glEnable(GLenum cap) {
    // The set tracks the state at any moment apart from the record: enabling twice leaves one
    // entry, and a single glDisable removes it.
    velmarin::test::gl_enabled().insert(cap);
    record("glEnable", {cap});
}
void glDisable(GLenum cap) {
    velmarin::test::gl_enabled().erase(cap);
    record("glDisable", {cap});
}
void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
    record("glLightfv", {light, pname}, four(params));
}
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    // GL_SHININESS carries a single value, so only params[0] is read; every other pname is read as
    // four floats.
    record("glMaterialfv", {face, pname},
           pname == GL_SHININESS ? std::vector<float>{params[0]} : four(params));
}
void glColorMaterial(GLenum face, GLenum mode) {
    record("glColorMaterial", {face, mode});
}
void glPolygonMode(GLenum face, GLenum mode) {
    record("glPolygonMode", {face, mode});
}
void glShadeModel(GLenum mode) {
    record("glShadeModel", {mode});
}
void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    record("glBlendFunc", {sfactor, dfactor});
}
void glHint(GLenum target, GLenum mode) {
    record("glHint", {target, mode});
}
void glLineWidth(GLfloat width) {
    record("glLineWidth", {}, {width});
}

}  // extern "C"
