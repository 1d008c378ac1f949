/*
 * Stands in for the GL library's entry points with C-linkage functions. Each one appends the
 * call's name, its enumerated arguments and its numbers to a shared list, so tests can compare the
 * exact call sequence. glEnable and glDisable also keep the set of capabilities that are on.
 * glCallList can be armed to throw once instead of recording. All of this state lives in
 * function-local statics that are created on first use and kept across tests until a test clears
 * it.
 */
#include "gl_recorder.h"

#include <GL/gl.h>

#include "velmarin/platform/error.h"

namespace velmarin::test {

std::vector<GlCall>& gl_calls() {
    // The list is built on the first call, so a stub reached during another unit's start-up still
    // finds it.
    static std::vector<GlCall> calls;
    return calls;
}

std::set<unsigned>& gl_enabled() {
    static std::set<unsigned> enabled;
    return enabled;
}

bool& gl_fail_next_call_list() {
    static bool fail = false;
    return fail;
}

}  // namespace velmarin::test

namespace {

using velmarin::test::gl_calls;

void record(const char* name, std::vector<unsigned> enums, std::vector<float> values = {}) {
    gl_calls().push_back({name, std::move(enums), std::move(values)});
}

// Reads exactly four floats, so every caller must pass an array of at least four.
std::vector<float> four(const GLfloat* params) {
    return {params[0], params[1], params[2], params[3]};
}

}  // namespace

extern "C" {

void glEnable(GLenum cap) {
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
// GL_SHININESS carries a single float, so only params[0] is read and recorded; every other pname
// is taken as a four-component vector.
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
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
void glNewList(GLuint list, GLenum mode) {
    record("glNewList", {list, mode});
}
void glCallList(GLuint list) {
    // The flag is cleared before the throw, so only one call fails; the failing call is not
    // recorded.
    if (velmarin::test::gl_fail_next_call_list()) {
        velmarin::test::gl_fail_next_call_list() = false;
        throw velmarin::RuntimeError(velmarin::ErrorNumber::unsupported,
                                     "the list cannot be replayed");
    }
    record("glCallList", {list});
}
// The integer arguments are kept as floats in values; for example, a 1024 by 768 viewport at the
// origin records {0, 0, 1024, 768}.
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    record("glViewport", {},
           {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
            static_cast<float>(height)});
}

}  // extern "C"
