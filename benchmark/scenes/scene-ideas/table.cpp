#include "table.h"

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene.h"
#include "shader-source.h"

using LibMatrix::Stack4;
using LibMatrix::vec3;

const std::string Table::modelviewName_("modelview");
const std::string Table::projectionName_("projection");
const std::string Table::lightPositionName_("lightPosition");
const std::string Table::logoDirectionName_("logoDirection");
const std::string Table::curTimeName_("currentTime");
const std::string Table::vertexAttribName_("vertex");
const unsigned int Table::TABLERES_ = 12;
const vec3 Table::paperVertices_[4] = {
    vec3(-0.8f, 0.0f, 0.4f), vec3(-0.2f, 0.0f, -1.4f), vec3(0.4f, 0.0f, 0.8f), vec3(1.0f, 0.0f, -1.0f)};

void PrimitiveState::issue() const
{
    glDrawElements(type_, static_cast<GLsizei>(count_), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(bufferOffset_)));
}

Character::Character() : bufferObjects_{0, 0}, vertexIndex_(0) {}

Character::~Character()
{
    // Names still 0 are ignored; without buffers there is nothing to do.
    if (bufferObjects_[0] != 0 || bufferObjects_[1] != 0) {
        glDeleteBuffers(2, bufferObjects_);
    }
}

void Character::addVertices(const float (*xy)[2], size_t count)
{
    for (size_t k = 0; k < count; k++) {
        vertexData_.push_back(LibMatrix::vec2(xy[k][0], xy[k][1]));
    }
}

void Character::addPrimitive(uint32_t type, const std::vector<uint16_t>& indices)
{
    uint32_t offset = static_cast<uint32_t>(indexData_.size() * sizeof(uint16_t));
    indexData_.insert(indexData_.end(), indices.begin(), indices.end());
    primVec_.push_back(PrimitiveState(type, static_cast<uint32_t>(indices.size()), offset));
}

void Character::addFill(unsigned int first, unsigned int last)
{
    std::vector<uint16_t> run;
    for (unsigned int v = first; v <= last; v++) {
        run.push_back(static_cast<uint16_t>(v));
    }
    addPrimitive(GL_TRIANGLE_STRIP, run);
}

void Character::addOutline(unsigned int first, unsigned int last)
{
    std::vector<uint16_t> run;
    // Evenness counts from the glyph's first vertex, not the stroke's.
    for (unsigned int v = first; v <= last; v++) {
        if (v % 2 == 0) run.push_back(static_cast<uint16_t>(v));
    }
    for (unsigned int v = last + 1; v-- > first;) {
        if (v % 2 == 1) run.push_back(static_cast<uint16_t>(v));
    }
    addPrimitive(GL_LINE_STRIP, run);
}

void Character::init(int vertexAttribIndex)
{
    vertexIndex_ = vertexAttribIndex;
    if (bufferObjects_[0] == 0 && bufferObjects_[1] == 0) {
        glGenBuffers(2, bufferObjects_);
    }
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexData_.size() * 2 * sizeof(float)),
                 vertexData_.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(vertexIndex_, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(vertexIndex_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData_.size() * sizeof(uint16_t)),
                 indexData_.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Character::draw()
{
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glVertexAttribPointer(vertexIndex_, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(vertexIndex_);
    for (const PrimitiveState& p : primVec_) {
        p.issue();
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

Table::Table()
    : dataMap_(), bufferObjects_{0, 0}, tableVertexIndex_(0), paperVertexIndex_(0), textVertexIndex_(0),
      underVertexIndex_(0), valid_(false)
{
    tableVertices_.reserve((TABLERES_ + 1) * (TABLERES_ + 1));
    for (unsigned int i = 0; i <= TABLERES_; i++) {
        for (unsigned int j = 0; j <= TABLERES_; j++) {
            double x = (static_cast<double>(i) - 6.0) / 2.0;
            double z = (static_cast<double>(j) - 6.0) / 2.0;
            tableVertices_.push_back(vec3(static_cast<float>(x), 0.0f, static_cast<float>(z)));
        }
    }
    for (unsigned int i = 0; i < TABLERES_; i++) {
        for (unsigned int j = 0; j <= TABLERES_; j++) {
            indexData_.push_back(static_cast<uint16_t>((TABLERES_ + 1) * i + j));
            indexData_.push_back(static_cast<uint16_t>((TABLERES_ + 1) * (i + 1) + j));
        }
    }
    dataMap_.tvOffset = 0;
    dataMap_.tvSize = static_cast<uint32_t>(tableVertices_.size() * sizeof(vec3));
    dataMap_.pvOffset = dataMap_.tvOffset + dataMap_.tvSize;
    dataMap_.pvSize = static_cast<uint32_t>(4 * sizeof(vec3));
    dataMap_.totalSize = dataMap_.tvSize + dataMap_.pvSize;
}

Table::~Table()
{
    if (valid_) {
        glDeleteBuffers(2, bufferObjects_);
    }
}

bool Table::buildProgram(Program& program, const std::string& name, const char* failure, int32_t& vertexIndex)
{
    ShaderSource vtx_source(Options::data_path + "/shaders/" + name + ".vert", ShaderSource::ShaderTypeUnknown);
    ShaderSource frg_source(Options::data_path + "/shaders/" + name + ".frag", ShaderSource::ShaderTypeUnknown);
    if (!Scene::load_shaders_from_strings(program, vtx_source.str(), frg_source.str(), "None", "None")) {
        Log::error("%s", failure);
        return false;
    }
    vertexIndex = program[vertexAttribName_].location();
    return true;
}

void Table::init()
{
    if (valid_) {
        return;
    }
    if (!buildProgram(tableProgram_, "ideas-table", "No valid program for table rendering.\n", tableVertexIndex_) ||
        !buildProgram(paperProgram_, "ideas-paper", "No valid program for paper rendering.\n", paperVertexIndex_) ||
        !buildProgram(textProgram_, "ideas-text", "No valid program for text rendering.\n", textVertexIndex_) ||
        !buildProgram(underProgram_, "ideas-under-table", "No valid program for under table rendering.\n",
                      underVertexIndex_)) {
        return;
    }
    i_.init(textVertexIndex_);
    d_.init(textVertexIndex_);
    e_.init(textVertexIndex_);
    a_.init(textVertexIndex_);
    s_.init(textVertexIndex_);
    n_.init(textVertexIndex_);
    m_.init(textVertexIndex_);
    o_.init(textVertexIndex_);
    t_.init(textVertexIndex_);

    glGenBuffers(2, bufferObjects_);
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBufferData(GL_ARRAY_BUFFER, dataMap_.totalSize, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.tvOffset, dataMap_.tvSize, tableVertices_.data());
    glBufferSubData(GL_ARRAY_BUFFER, dataMap_.pvOffset, dataMap_.pvSize, paperVertices_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexData_.size() * sizeof(uint16_t)),
                 indexData_.data(), GL_STATIC_DRAW);
    valid_ = true;
}

void Table::paperLight(const vec3& lightPos, const vec3& logoPos, float currentTime, vec3& logoDirection,
                       float& paperAlpha_out)
{
    logoDirection = lightPos - logoPos;
    logoDirection.normalize();
    for (const vec3& p : paperVertices_) {
        vec3 d = lightPos - p;
        d.normalize();
        float c = vec3::dot(d, logoDirection);
        if (c < 0.0f) {
            c = 0.0f;
        }
        float a = c * c * c * d.y();
        if (currentTime > 10.0f && currentTime < 12.0f) {
            a = static_cast<float>(a * (1.0 - (static_cast<double>(currentTime) - 10.0) * 0.5));
        }
        paperAlpha_out += a;
    }
}

void Table::drawStrips()
{
    const unsigned int stripLength = 2 * (TABLERES_ + 1);
    for (unsigned int i = 0; i < TABLERES_; i++) {
        glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(stripLength), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(i * stripLength * sizeof(uint16_t))));
    }
}

void Table::draw(Stack4& modelview, Stack4& projection, const vec3& lightPos, const vec3& logoPos,
                 float currentTime, float& paperAlpha_out)
{
    glDisable(GL_DEPTH_TEST);
    vec3 logoDirection;
    paperLight(lightPos, logoPos, currentTime, logoDirection, paperAlpha_out);

    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);

    tableProgram_.start();
    tableProgram_[projectionName_] = projection.getCurrent();
    tableProgram_[modelviewName_] = modelview.getCurrent();
    tableProgram_[lightPositionName_] = lightPos;
    tableProgram_[logoDirectionName_] = logoDirection;
    tableProgram_[curTimeName_] = currentTime;
    glVertexAttribPointer(tableVertexIndex_, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(dataMap_.tvOffset)));
    glEnableVertexAttribArray(tableVertexIndex_);
    drawStrips();
    glDisableVertexAttribArray(tableVertexIndex_);
    Program::stop();

    double logoY = logoPos.y();
    if (logoY > -0.33 && logoY < 0.33) {
        glEnable(GL_DEPTH_TEST);
    }

    paperProgram_.start();
    paperProgram_[projectionName_] = projection.getCurrent();
    paperProgram_[modelviewName_] = modelview.getCurrent();
    paperProgram_[lightPositionName_] = lightPos;
    paperProgram_[logoDirectionName_] = logoDirection;
    paperProgram_[curTimeName_] = currentTime;
    glVertexAttribPointer(paperVertexIndex_, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(dataMap_.pvOffset)));
    glEnableVertexAttribArray(paperVertexIndex_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(paperVertexIndex_);
    Program::stop();

    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);

    modelview.push();
    modelview.rotate(-18.4f, 0.0f, 1.0f, 0.0f);
    modelview.translate(-0.3f, 0.0f, -0.8f);
    modelview.rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    modelview.scale(0.015f, 0.015f, 0.015f);

    textProgram_.start();
    textProgram_[projectionName_] = projection.getCurrent();
    textProgram_[modelviewName_] = modelview.getCurrent();
    textProgram_[curTimeName_] = currentTime;

    struct Step {
        float x, y;
        Character* glyph;
    };
    const Step steps[] = {
        {0.0f, 0.0f, &i_}, {3.0f, 0.0f, &d_}, {6.0f, 0.0f, &e_},  {5.0f, 0.0f, &a_},   {6.0f, 0.0f, &s_},
        {10.0f, 0.0f, &i_}, {3.0f, 0.0f, &n_}, {-31.0f, -13.0f, &m_}, {10.0f, 0.0f, &o_}, {5.0f, 0.0f, &t_},
        {4.0f, 0.0f, &i_}, {3.5f, 0.0f, &o_}, {5.0f, 0.0f, &n_},
    };
    bool first = true;
    for (const Step& step : steps) {
        if (!first) {
            modelview.translate(step.x, step.y, 0.0f);
            textProgram_[modelviewName_] = modelview.getCurrent();
        }
        first = false;
        step.glyph->draw();
    }
    Program::stop();
    modelview.pop();
}

void Table::drawUnder(Stack4& modelview, Stack4& projection)
{
    glDisable(GL_DEPTH_TEST);
    glBindBuffer(GL_ARRAY_BUFFER, bufferObjects_[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bufferObjects_[1]);
    underProgram_.start();
    underProgram_[modelviewName_] = modelview.getCurrent();
    underProgram_[projectionName_] = projection.getCurrent();
    glVertexAttribPointer(underVertexIndex_, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(dataMap_.tvOffset)));
    glEnableVertexAttribArray(underVertexIndex_);
    drawStrips();
    glDisableVertexAttribArray(underVertexIndex_);
    Program::stop();
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnable(GL_DEPTH_TEST);
}
