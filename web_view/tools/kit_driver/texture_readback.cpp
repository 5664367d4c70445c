/*
 * Samples an external texture through a small shader into a temporary RGBA texture, then copies
 * that to memory with glReadPixels. Shaders are built first, then the render target, then the
 * source binding and the draw. It all runs on the caller's current GL context, and the temporary
 * objects are deleted before the pixels are returned.
 */
#include "tools/kit_driver/texture_readback.h"

#include <GLES2/gl2ext.h>

namespace kit_driver {

namespace {

GLuint Compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    // 0 stands for a failed compile; GL never uses it as a shader name.
    return status ? shader : 0;
}

}  // namespace

std::vector<uint8_t> ReadExternalTexture(GLuint texture, int coded_width, int coded_height, int visible_x,
                                         int visible_y, int visible_width, int visible_height)
{
    const int width = visible_width;
    const int height = visible_height;
    // region: the visible rectangle in texture coordinates.
    static const char* kVertex = "attribute vec2 p; uniform vec4 region; varying vec2 uv; void main() { "
                                 "uv = region.xy + (p * 0.5 + 0.5) * region.zw; gl_Position = vec4(p, 0.0, 1.0); }";
    // The newline is needed because a preprocessor directive must end its own line.
    static const char* kFragment = "#extension GL_OES_EGL_image_external : require\n"
                                   "precision highp float; varying vec2 uv; uniform samplerExternalOES t;"
                                   "void main() { gl_FragColor = texture2D(t, uv); }";
    GLuint program = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Takes effect only at link time, so it must precede glLinkProgram; the quad is fed to
    // attribute 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLuint target = 0, framebuffer = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, width, height);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, texture);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_EXTERNAL_OES, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUniform1i(glGetUniformLocation(program, "t"), 0);
    // With a coded height of 1088 and 1080 visible rows from 0, region.w is 1080/1088. Output row
    // 0 then samples at 0.5/1088, the centre of texel row 0. The casts prevent integer division.
    glUniform4f(glGetUniformLocation(program, "region"), static_cast<GLfloat>(visible_x) / coded_width,
                static_cast<GLfloat>(visible_y) / coded_height, static_cast<GLfloat>(visible_width) / coded_width,
                static_cast<GLfloat>(visible_height) / coded_height);
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    // Passes a client memory pointer, which GL reads at the draw, so quad must live until then and
    // no array buffer may be bound.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Row 0 was drawn from p.y = -1, the region's low edge, so no flip is needed.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glDisableVertexAttribArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return pixels;
}

}  // namespace kit_driver
