/*
 * Draws a logo of bent pipe by moving a matrix along a path and placing a cylinder or an elbow at
 * each stop. The constructor computes the pieces and their places in one shared vertex buffer, and
 * init links a program per style and uploads the data. Draw stores the style first, because the
 * helpers read it to choose the program, the elbow mesh and whether normals are sent. After each
 * move of the matrix updateXform must run before the next piece is drawn.
 */
#include "logo.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene.h"
#include "shader-source.h"

using LibMatrix::mat3;
using LibMatrix::mat4;
using LibMatrix::Stack4;
using LibMatrix::uvec3;
using LibMatrix::vec3;
using LibMatrix::vec4;

const std::string VekkoLogo::modelviewName_("modelview");
const std::string VekkoLogo::projectionName_("projection");
const std::string VekkoLogo::lightPositionName_("light0Position");
const std::string VekkoLogo::logoColorName_("logoColor");
const std::string VekkoLogo::vertexAttribName_("vertex");
const std::string VekkoLogo::normalAttribName_("normal");
const std::string VekkoLogo::normalMatrixName_("normalMatrix");

namespace {

const double kPi = 3.141592653589793;

// Coordinates are kept to six decimals, so the ring closes exactly.
float six(double v)
{
    double r = std::round(v * 1000000.0) / 1000000.0;
    // The comparison also matches -0.0, so tiny negative results become a plain 0.
    return r == 0.0 ? 0.0f : static_cast<float>(r);
}

// A tube of radius 1 along z from 0 to length, as one strip. Nine steps of 45 degrees, the last
// repeating the first to close the ring, give the 18 vertices that drawCylinder asks for.
void cylinder(float length, std::vector<vec3>& vertices, std::vector<vec3>& normals)
{
    for (int k = 0; k <= 8; k++) {
        double phi = kPi / 4.0 * k;
        float c = six(std::cos(phi));
        float s = six(std::sin(phi));
        vertices.push_back(vec3(c, s, 0.0f));
        vertices.push_back(vec3(c, s, length));
        normals.push_back(vec3(c, s, 0.0f));
        normals.push_back(vec3(c, s, 0.0f));
    }
}

// Sweeps a ring of radius 1 about the line y = 1, z = 0, which touches the ring, so the inner edge
// of the bend shrinks to the point (0, 1, 0). At theta = 0 the ring equals the end of a cylinder
// at z = 0. Both callers end at 90 degrees: 6 * 15 and 8 * 11.25. A null normals skips them, as
// the styles that use the finer elbow send none.
void elbow(int rings, double step, std::vector<vec3>& vertices, std::vector<vec3>* normals)
{
    for (int i = 0; i < rings; i++) {
        double theta = step * i * kPi / 180.0;
        for (int k = 0; k <= 8; k++) {
            double phi = kPi / 4.0 * k;
            double c = std::cos(phi);
            double s = std::sin(phi);
            vertices.push_back(vec3(six(c), six(1.0 - (1.0 - s) * std::cos(theta)), six((1.0 - s) * std::sin(theta))));
            if (normals) {
                normals->push_back(vec3(six(c), six(s * std::cos(theta)), six(-s * std::sin(theta))));
            }
        }
    }
}

uint32_t bytes(const std::vector<vec3>& v)
{
    return static_cast<uint32_t>(v.size() * sizeof(vec3));
}

const void* offset(uint32_t byteOffset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset));
}

}  // namespace

VekkoLogo::VekkoLogo()
    : dataMap_(), bufferObjects_{0, 0}, normalNormalIndex_(0), normalVertexIndex_(0), flatVertexIndex_(0),
      shadowVertexIndex_(0), vertexIndex_(0), textureName_(0), textureImage_(), valid_(false),
      drawStyle_(LOGO_NORMAL)
{
    cylinder(5.0f, singleCylinderVertices_, singleCylinderNormals_);
    cylinder(7.0f, doubleCylinderVertices_, doubleCylinderNormals_);
    elbow(7, 15.0, elbowVertices_, &elbowNormals_);
    elbow(9, 11.25, elbowShadowVertices_, nullptr);
    // Strip i joins elbow rings i and i + 1 with 2 * 9 = 18 indices. Both elbows have nine
    // vertices per ring and so share this list; the one with 7 rings uses the first 6 strips and
    // the one with 9 rings uses all 8.
    for (unsigned int i = 0; i < 8; i++) {
        for (unsigned int k = 0; k <= 8; k++) {
            indexData_.push_back(static_cast<uint16_t>(9 * i + k));
            indexData_.push_back(static_cast<uint16_t>(9 * (i + 1) + k));
        }
    }

    // Lays the arrays end to end in the buffer and records where each begins. With 12-byte vectors
    // a cylinder array takes 18 * 12 = 216 bytes, so the first normals start at 216 and the longer
    // cylinder's vertices at 432.
    uint32_t at = 0;
    auto place = [&at](const std::vector<vec3>& v, uint32_t& off, uint32_t& size) {
        off = at;
        size = bytes(v);
        at += size;
    };
    place(singleCylinderVertices_, dataMap_.scvOffset, dataMap_.scvSize);
    place(singleCylinderNormals_, dataMap_.scnOffset, dataMap_.scnSize);
    place(doubleCylinderVertices_, dataMap_.dcvOffset, dataMap_.dcvSize);
    place(doubleCylinderNormals_, dataMap_.dcnOffset, dataMap_.dcnSize);
    place(elbowVertices_, dataMap_.evOffset, dataMap_.evSize);
    place(elbowNormals_, dataMap_.enOffset, dataMap_.enSize);
    place(elbowShadowVertices_, dataMap_.esvOffset, dataMap_.esvSize);
    dataMap_.totalSize = at;

    for (unsigned int i = 0; i < textureResolution_; i++) {
        // The two patterns are shifted by one bit against each other, so 0 and 255 alternate along
        // rows and columns like a checkerboard. The shift by j requires a resolution of at most
        // 32.
        uint32_t pattern = (i % 2 == 0) ? 0xAAAAAAAAu : 0x55555555u;
        for (unsigned int j = 0; j < textureResolution_; j++) {
            textureImage_[i][j] = static_cast<uint8_t>(((pattern >> j) & 1u) * 255u);
        }
    }
}

VekkoLogo::~VekkoLogo()
{
    // valid_ is set at the very end of init, so when it is false none of these names have been
    // generated.
    if (valid_) {
        glDeleteBuffers(2, bufferObjects_);
        glDeleteTextures(1, &textureName_);
    }
}

bool VekkoLogo::buildProgram(Program& program, const std::string& name, const char* failure)
{
    ShaderSource vtx_source(Options::data_path + "/shaders/" + name + ".vert", ShaderSource::ShaderTypeUnknown);
    ShaderSource frg_source(Options::data_path + "/shaders/" + name + ".frag", ShaderSource::ShaderTypeUnknown);
    if (!Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str(), "None", "None")) {
        Log::error("%s", failure);
        return false;
    }
    return true;
}

// Links the programs before creating any buffer or texture, so a failed link returns with nothing
// to delete here. Attribute locations are kept per program because each link may assign its own.
void VekkoLogo::init()
{
    if (valid_) {
        return;
    }
    if (!buildProgram(normalProgram_, "ideas-logo", "No valid program for normal logo rendering\n")) {
        return;
    }
    normalVertexIndex_ = normalProgram_[vertexAttribName_].location();
    normalNormalIndex_ = normalProgram_[normalAttribName_].location();
    if (!buildProgram(flatProgram_, "ideas-logo-flat", "No valid program for flat logo rendering\n")) {
        return;
    }
    flatVertexIndex_ = flatProgram_[vertexAttribName_].location();
    if (!buildProgram(shadowProgram_, "ideas-logo-shadow", "No valid program for shadow logo rendering\n")) {
        return;
    }
    shadowVertexIndex_ = shadowProgram_[vertexAttribName_].location();

    glGenBuffers(2, bufferObjects_);
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    // Reserves the whole buffer without data; the calls below fill it piece by piece at the
    // recorded offsets.
    glBufferData(GL_ARRAY_BUFFER, dataMap_.totalSize, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.scvOffset, dataMap_.scvSize, singleCylinderVertices_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.scnOffset, dataMap_.scnSize, singleCylinderNormals_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.dcvOffset, dataMap_.dcvSize, doubleCylinderVertices_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.dcnOffset, dataMap_.dcnSize, doubleCylinderNormals_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.evOffset, dataMap_.evSize, elbowVertices_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.enOffset, dataMap_.enSize, elbowNormals_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.esvOffset, dataMap_.esvSize, elbowShadowVertices_.data());
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData_.size() * sizeof(uint16_t)),
                 indexData_.data(), GL_STATIC_DRAW);

    glGenTextures(1, &textureName_);
    glBindTexture(GL_TEXTURE_2D, textureName_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Nearest filtering keeps the texels at 0 or 255 without blending, and as a minifying filter
    // it needs no mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Rows are tightly packed bytes, so GL must not assume its default row alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, textureResolution_, textureResolution_, 0, GL_ALPHA,
                 GL_UNSIGNED_BYTE, textureImage_);
    valid_ = true;
}

Program& VekkoLogo::getProgram()
{
    if (drawStyle_ == LOGO_FLAT) return flatProgram_;
    if (drawStyle_ == LOGO_SHADOW) return shadowProgram_;
    return normalProgram_;
}

// Sends the current matrix to the started program. The normal matrix, the inverse transpose of the
// upper 3x3 part, goes to the normal style alone, since the others send no normals.
void VekkoLogo::updateXform(const mat4& mv, Program& program)
{
    if (drawStyle_ == LOGO_NORMAL) {
        mat3 normalMatrix(mv[0][0], mv[1][0], mv[2][0], mv[0][1], mv[1][1], mv[2][1], mv[0][2], mv[1][2], mv[2][2]);
        normalMatrix.transpose();
        // A flattened modelview has no inverse; its normals are meaningless.
        if (normalMatrix.determinant() != 0.0f) {
            normalMatrix.inverse();
        }
        program[normalMatrixName_] = normalMatrix;
    }
    program[modelviewName_] = mv;
}

// The offsets refer to the buffer bound to GL_ARRAY_BUFFER at this moment, which draw binds
// beforehand.
void VekkoLogo::drawCylinder(uint32_t vertexOffset, uint32_t normalOffset)
{
    glVertexAttribPointer(vertexIndex_, 3, GL_FLOAT, GL_FALSE, 0, offset(vertexOffset));
    if (drawStyle_ == LOGO_NORMAL) {
        glVertexAttribPointer(normalNormalIndex_, 3, GL_FLOAT, GL_FALSE, 0, offset(normalOffset));
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 18);
}

void VekkoLogo::drawSingleCylinder()
{
    drawCylinder(dataMap_.scvOffset, dataMap_.scnOffset);
}

void VekkoLogo::drawDoubleCylinder()
{
    drawCylinder(dataMap_.dcvOffset, dataMap_.dcnOffset);
}

void VekkoLogo::drawElbow()
{
    unsigned int strips = 8;
    if (drawStyle_ == LOGO_NORMAL) {
        glVertexAttribPointer(vertexIndex_, 3, GL_FLOAT, GL_FALSE, 0, offset(dataMap_.evOffset));
        glVertexAttribPointer(normalNormalIndex_, 3, GL_FLOAT, GL_FALSE, 0, offset(dataMap_.enOffset));
        strips = 6;
    } else {
        glVertexAttribPointer(vertexIndex_, 3, GL_FLOAT, GL_FALSE, 0, offset(dataMap_.esvOffset));
    }
    for (unsigned int i = 0; i < strips; i++) {
        // A strip is 18 two-byte indices long, so strip i begins at byte 36 * i.
        glDrawElements(GL_TRIANGLE_STRIP, 18, GL_UNSIGNED_SHORT, offset(36 * i));
    }
}

// Turns the path by 90 degrees about the line y = 1, the same line the elbow is swept around. The
// origin moves to (0, 1, -1), and an elbow drawn there has its first ring at the new origin and
// its last on the end of the piece before.
void VekkoLogo::bendForward(Stack4& ms)
{
    ms.translate(0.0f, 1.0f, 0.0f);
    ms.rotate(90.0f, 1.0f, 0.0f, 0.0f);
    ms.translate(0.0f, -1.0f, 0.0f);
}

// Rolling about z first changes which way the forward bend leads; bendRight rolls the other way.
void VekkoLogo::bendLeft(Stack4& ms)
{
    ms.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
    bendForward(ms);
}

void VekkoLogo::bendRight(Stack4& ms)
{
    ms.rotate(90.0f, 0.0f, 0.0f, 1.0f);
    bendForward(ms);
}

// Moves the caller's modelview without pushing it, so the caller has to push before and pop after.
// Returns without drawing when init has not succeeded.
void VekkoLogo::draw(Stack4& modelview, Stack4& projection, const vec4& lightPosition, DrawStyle style,
                     const uvec3& currentColor)
{
    if (!valid_) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    // Must precede getProgram, which picks the program by this field.
    drawStyle_ = style;
    vec4 logoColor(static_cast<float>(currentColor.x() / 255.0), static_cast<float>(currentColor.y() / 255.0),
                   static_cast<float>(currentColor.z() / 255.0), 1.0f);

    Program& program = getProgram();
    program.start();
    if (style == LOGO_FLAT) {
        program[logoColorName_] = logoColor;
        vertexIndex_ = flatVertexIndex_;
    } else if (style == LOGO_SHADOW) {
        vertexIndex_ = shadowVertexIndex_;
    } else {
        program[lightPositionName_] = lightPosition;
        vertexIndex_ = normalVertexIndex_;
        glEnableVertexAttribArray(normalNormalIndex_);
    }
    glEnableVertexAttribArray(vertexIndex_);
    program[projectionName_] = projection.getCurrent();

    // Starts at a corner of the path and walks along -z. Cylinders extend toward +z, so each move
    // goes to the far end first and the piece reaches back to the previous one.
    modelview.translate(5.5f, -3.5f, 4.5f);
    // Each arm is two long pieces and a short one, each followed by an elbow, for 18 cylinders and
    // 18 elbows in all. Alternating right and left turns make the path close: after six arms the
    // matrix is back, up to rounding, where the loop began. The translation before the loop is
    // still in it.
    for (int arm = 1; arm <= 6; arm++) {
        for (int fold = 0; fold < 2; fold++) {
            modelview.translate(0.0f, 0.0f, -7.0f);
            updateXform(modelview.getCurrent(), program);
            drawDoubleCylinder();
            bendForward(modelview);
            updateXform(modelview.getCurrent(), program);
            drawElbow();
        }
        modelview.translate(0.0f, 0.0f, -5.0f);
        updateXform(modelview.getCurrent(), program);
        drawSingleCylinder();
        if (arm % 2 == 1) {
            bendRight(modelview);
        } else {
            bendLeft(modelview);
        }
        updateXform(modelview.getCurrent(), program);
        drawElbow();
    }

    // Attribute arrays are switched off again so that they do not stay enabled for the next
    // program's draw calls.
    glDisableVertexAttribArray(vertexIndex_);
    if (style == LOGO_NORMAL) {
        glDisableVertexAttribArray(normalNormalIndex_);
    }
    Program::stop();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
