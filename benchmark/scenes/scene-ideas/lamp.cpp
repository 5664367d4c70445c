/*
 * Builds a lamp shade from rings of vertices on a unit sphere and draws it in two passes that
 * share one vertex and one index buffer. The constructor computes the geometry without touching
 * GL, init links the two programs and uploads the data, and draw needs an init that succeeded. The
 * first pass draws the lit cap as five strips between neighbouring rings, and the second closes
 * the last ring with an unlit fan. The strip lengths and byte offsets in draw must match the index
 * order laid down in the constructor.
 */
#include "lamp.h"

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene.h"
#include "shader-source.h"

using LibMatrix::mat3;
using LibMatrix::mat4;
using LibMatrix::Stack4;
using LibMatrix::vec3;
using LibMatrix::vec4;

const std::string Lamp::modelviewName_("modelview");
const std::string Lamp::projectionName_("projection");
const std::string Lamp::light0PositionName_("light0Position");
const std::string Lamp::light1PositionName_("light1Position");
const std::string Lamp::light2PositionName_("light2Position");
const std::string Lamp::vertexAttribName_("vertex");
const std::string Lamp::normalAttribName_("normal");
const std::string Lamp::normalMatrixName_("normalMatrix");

namespace {

// Per ring: R cos 30, R sin 30 and z; the other azimuths follow by symmetry.
const float kRings[6][3] = {
    {0.0f, 0.0f, 1.0f},
    {0.379641f, 0.219186f, 0.898794f},
    {0.682437f, 0.394005f, 0.615662f},
    {0.847101f, 0.489074f, 0.207912f},
    {0.840301f, 0.485148f, -0.241922f},
    {0.663414f, 0.383022f, -0.642788f},
};
// The R of each ring. R and z satisfy R * R + z * z = 1, which puts the vertices on the unit
// sphere.
const float kRadius[6] = {0.0f, 0.438371f, 0.788011f, 0.978148f, 0.970296f, 0.766044f};

}  // namespace

Lamp::Lamp() : bufferObjects_{0, 0}, valid_(false)
{
    for (int r = 0; r < 6; r++) {
        const float a = kRings[r][0];  // R cos 30
        const float b = kRings[r][1];  // R sin 30
        const float R = kRadius[r];
        // x and y at azimuths 0, 30, ..., 330 degrees.
        const float xs[12] = {R, a, b, 0.0f, -b, -a, -R, -a, -b, 0.0f, b, a};
        const float ys[12] = {0.0f, b, a, R, a, b, 0.0f, -b, -a, -R, -a, -b};
        // Thirteen vertices per ring: the last repeats the first so that a strip can close. Ring r
        // therefore starts at vertex 13 * r, and the six rings make 78 vertices.
        for (int k = 0; k <= 12; k++) {
            float x = xs[k % 12];
            float y = ys[k % 12];
            // Negating a zero gives -0.0, which the comparison also matches, so the stored zeros
            // are plain ones.
            vertexData_.push_back(vec3(x == 0.0f ? 0.0f : x, y == 0.0f ? 0.0f : y, kRings[r][2]));
        }
    }
    // Each strip alternates between ring i and ring i + 1, giving 2 * 13 = 26 indices or 52 bytes.
    // In the first strip ring 0 is the pole repeated 13 times, so half of the triangles there have
    // no area.
    for (unsigned int i = 0; i < 5; i++) {
        for (unsigned int k = 0; k <= 12; k++) {
            indexData_.push_back(static_cast<uint16_t>(13 * i + k));
            indexData_.push_back(static_cast<uint16_t>(13 * (i + 1) + k));
        }
    }
    // The rim is ring 5, starting at vertex 13 * 5 = 65. Vertex 77 repeats 65 and is left out, as
    // a fan over a convex rim needs each corner just once.
    for (uint16_t v = 65; v <= 76; v++) {
        indexData_.push_back(v);
    }
}

Lamp::~Lamp()
{
    // The buffers exist exactly when valid_ is set, because init generates them after its last
    // early return.
    if (valid_) {
        glDeleteBuffers(2, bufferObjects_);
    }
}

// Does nothing once it has succeeded. After a failure valid_ stays false and no buffers have been
// made, so it can be called again.
void Lamp::init()
{
    if (valid_) {
        return;
    }
    ShaderSource lit_vtx(Options::data_path + "/shaders/ideas-lamp-lit.vert");
    ShaderSource lit_frg(Options::data_path + "/shaders/ideas-lamp-lit.frag");
    if (!Scene::load_shaders_from_strings(litProgram_, lit_vtx.str(), lit_frg.str(), "None", "None")) {
        Log::error("No valid program for lit lamp rendering\n");
        return;
    }
    ShaderSource unlit_vtx(Options::data_path + "/shaders/ideas-lamp-unlit.vert");
    ShaderSource unlit_frg(Options::data_path + "/shaders/ideas-lamp-unlit.frag");
    if (!Scene::load_shaders_from_strings(unlitProgram_, unlit_vtx.str(), unlit_frg.str(), "None", "None")) {
        Log::error("No valid program for unlit lamp rendering.\n");
        return;
    }
    glGenBuffers(2, bufferObjects_);
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexData_.size() * sizeof(vec3)), vertexData_.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData_.size() * sizeof(uint16_t)),
                 indexData_.data(), GL_STATIC_DRAW);
    valid_ = true;
}

void Lamp::draw(Stack4& modelview, Stack4& projection, const vec4* lightPositions)
{
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);

    litProgram_.start();
    int vertexIndex = litProgram_[vertexAttribName_].location();
    int normalIndex = litProgram_[normalAttribName_].location();
    glVertexAttribPointer(vertexIndex, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    // Normals are read from the same data as positions, since on a unit sphere around the origin a
    // point is its own normal.
    glVertexAttribPointer(normalIndex, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(vertexIndex);
    glEnableVertexAttribArray(normalIndex);
    const mat4& mv = modelview.getCurrent();
    // Normals need the inverse transpose of the upper 3x3 part to stay perpendicular under uneven
    // scaling. A matrix with determinant 0 has no inverse and is left transposed.
    mat3 normalMatrix(mv[0][0], mv[1][0], mv[2][0], mv[0][1], mv[1][1], mv[2][1], mv[0][2], mv[1][2], mv[2][2]);
    normalMatrix.transpose();
    if (normalMatrix.determinant() != 0.0f) {
        normalMatrix.inverse();
    }
    litProgram_[normalMatrixName_] = normalMatrix;
    litProgram_[modelviewName_] = mv;
    litProgram_[projectionName_] = projection.getCurrent();
    litProgram_[light0PositionName_] = lightPositions[0];
    litProgram_[light1PositionName_] = lightPositions[1];
    litProgram_[light2PositionName_] = lightPositions[2];
    for (unsigned int i = 0; i < 5; i++) {
        // Strip i starts i * 52 bytes into the index buffer.
        glDrawElements(GL_TRIANGLE_STRIP, 26, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(i * 52)));
    }
    glDisableVertexAttribArray(normalIndex);
    glDisableVertexAttribArray(vertexIndex);
    Program::stop();

    unlitProgram_.start();
    vertexIndex = unlitProgram_[vertexAttribName_].location();
    glVertexAttribPointer(vertexIndex, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(vertexIndex);
    unlitProgram_[modelviewName_] = mv;
    unlitProgram_[projectionName_] = projection.getCurrent();
    // The fan's 12 indices follow the five strips, at 5 * 52 = 260 bytes.
    glDrawElements(GL_TRIANGLE_FAN, 12, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(static_cast<uintptr_t>(260)));
    glDisableVertexAttribArray(vertexIndex);
    Program::stop();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
