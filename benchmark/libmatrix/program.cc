/*
 * Compiles shaders, links them into a program and uploads values to it. The order is init(),
 * addShader() for each shader, build(), then start() before assigning to symbols, and finally
 * release() with the GL context still current. Failures do not throw: they leave a text in
 * message_ and flags that make later steps return early. valid_ tells that the object can be
 * worked on, ready_ that compiling or linking succeeded.
 */
#include "program.h"

#include <sstream>
#include <vector>

#include "gl-headers.h"

Shader::Shader(unsigned int type, const std::string& source)
    : handle_(0), type_(type), source_(source), ready_(false), valid_(false)
{
    handle_ = glCreateShader(type);
    if (handle_ == 0) {
        message_ = "Failed to create the new shader.";
        return;
    }
    const GLchar* src = source_.c_str();
    // The null length array makes GL read the string up to its terminator, so src has to be
    // null-terminated.
    glShaderSource(handle_, 1, &src, nullptr);
    GLint length = 0;
    glGetShaderiv(handle_, GL_SHADER_SOURCE_LENGTH, &length);
    // GL counts the terminator: a source of 10 characters must report 11. Any other length means
    // the text did not arrive whole, and the shader stays invalid.
    if (static_cast<size_t>(length) == source_.size() + 1) {
        valid_ = true;
    } else {
        std::stringstream ss;
        ss << "Expected shader source length " << source_.size() << ", but got " << length << std::endl;
        message_ = ss.str();
    }
}

Shader::Shader(Shader&& other) noexcept
    : handle_(other.handle_), type_(other.type_), source_(std::move(other.source_)),
      message_(std::move(other.message_)), ready_(other.ready_), valid_(other.valid_)
{
    // With a zero handle, release() on the moved-from shader deletes nothing, so one object alone
    // answers for the GL shader.
    other.handle_ = 0;
    other.type_ = 0;
    other.ready_ = false;
    other.valid_ = false;
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    // Without this test, assigning a shader to itself would zero its own handle.
    if (this != &other) {
        handle_ = other.handle_;
        type_ = other.type_;
        source_ = std::move(other.source_);
        message_ = std::move(other.message_);
        ready_ = other.ready_;
        valid_ = other.valid_;
        other.handle_ = 0;
        other.type_ = 0;
        other.ready_ = false;
        other.valid_ = false;
    }
    return *this;
}

// Does nothing on an invalid or already compiled shader. On failure valid_ stays true and ready_
// false, so callers have to check ready().
void Shader::compile()
{
    if (!valid_ || ready_) {
        return;
    }
    glCompileShader(handle_);
    GLint status = 0;
    glGetShaderiv(handle_, GL_COMPILE_STATUS, &status);
    if (status) {
        ready_ = true;
        return;
    }
    GLint n = 0;
    glGetShaderiv(handle_, GL_INFO_LOG_LENGTH, &n);
    if (n < 0) n = 0;
    // The additional zeroed byte keeps the text terminated even if GL reports a length of 0 and
    // writes nothing.
    std::vector<char> log(static_cast<size_t>(n) + 1, '\0');
    glGetShaderInfoLog(handle_, n + 1, nullptr, log.data());
    message_ = log.data();
}

void Shader::attach(unsigned int program)
{
    if (valid_ && ready_) {
        glAttachShader(program, handle_);
    }
}

// Safe to repeat, as the second call finds a zero handle. message_ is kept and can still be read
// afterwards.
void Shader::release()
{
    if (handle_) {
        glDeleteShader(handle_);
    }
    handle_ = 0;
    type_ = 0;
    ready_ = false;
    valid_ = false;
}

// Makes no GL call, so a Program may be constructed before a context exists; init() needs one.
Program::Program() : handle_(0), ready_(false), valid_(false) {}

Program::~Program()
{
    release();
}

void Program::init()
{
    handle_ = glCreateProgram();
    if (handle_ == 0) {
        message_ = "Failed to create the new program";
        return;
    }
    valid_ = true;
}

// One failed shader makes the whole program invalid: further addShader() calls and build() return
// at once and leave its message in place. The program handle is still held until release().
void Program::addShader(unsigned int type, const std::string& source)
{
    if (!valid_) {
        return;
    }
    Shader shader(type, source);
    if (shader.valid()) {
        shader.compile();
    }
    if (!shader.valid() || !shader.ready()) {
        message_ = shader.errorMessage();
        valid_ = false;
        // The destructor would not delete the GL shader, so a rejected one has to be released
        // before it goes out of scope.
        shader.release();
        return;
    }
    shader.attach(handle_);
    // The handle moves into the vector and stays there until release().
    shaders_.push_back(std::move(shader));
}

// With no shaders or after a failed link, valid_ stays true and only ready_ is false. Check
// ready(), not valid(), to learn whether the program can be used.
void Program::build()
{
    if (!valid_ || ready_) {
        return;
    }
    if (shaders_.empty()) {
        message_ = "There are no shaders attached to this program";
        return;
    }
    glLinkProgram(handle_);
    GLint status = 0;
    glGetProgramiv(handle_, GL_LINK_STATUS, &status);
    if (status) {
        ready_ = true;
        return;
    }
    GLint n = 0;
    glGetProgramiv(handle_, GL_INFO_LOG_LENGTH, &n);
    if (n < 0) n = 0;
    std::vector<char> log(static_cast<size_t>(n) + 1, '\0');
    glGetProgramInfoLog(handle_, n + 1, nullptr, log.data());
    message_ = log.data();
}

void Program::start()
{
    if (valid_ && ready_) {
        glUseProgram(handle_);
    }
}

void Program::stop()
{
    // Unbinds whichever program is current, not a particular one, hence the static method.
    glUseProgram(0);
}

// Returns to the state before init(), which may then be called again. References obtained from
// operator[] dangle after this, because the symbols are deleted.
void Program::release()
{
    for (Shader& s : shaders_) {
        // GL only marks an attached shader for deletion; it goes away once the program is deleted
        // below.
        s.release();
    }
    shaders_.clear();
    message_.clear();
    for (auto& entry : symbols_) {
        delete entry.second;
    }
    symbols_.clear();
    if (handle_) {
        glDeleteProgram(handle_);
    }
    handle_ = 0;
    ready_ = false;
    valid_ = false;
}

// Returns the negative location on failure and records a message, without touching the flags.
int Program::getAttribIndex(const std::string& name)
{
    GLint index = glGetAttribLocation(handle_, name.c_str());
    if (index < 0) {
        message_ = "Failed to get attribute location for \"" + name + "\"";
    }
    return index;
}

int Program::getUniformLocation(const std::string& name)
{
    GLint location = glGetUniformLocation(handle_, name.c_str());
    if (location < 0) {
        message_ = "Failed to get uniform location for \"" + name + "\"";
    }
    return location;
}

// Looks for an attribute first and a uniform second. Misses are cached too, so a name asked for
// before build() stays None even after a successful link.
Program::Symbol& Program::operator[](const std::string& name)
{
    auto it = symbols_.find(name);
    if (it != symbols_.end()) {
        return *it->second;
    }
    Symbol* symbol;
    int location = getAttribIndex(name);
    if (location >= 0) {
        symbol = new Symbol(name, location, Symbol::Attribute);
    } else {
        location = getUniformLocation(name);
        symbol = new Symbol(name, location, location >= 0 ? Symbol::Uniform : Symbol::None);
    }
    symbols_[name] = symbol;
    return *symbol;
}

// GL writes to the program currently in use, which need not be the one this symbol came from, so
// start() has to come first. The same holds for the other overloads.
Program::Symbol& Program::Symbol::operator=(const LibMatrix::mat4& m)
{
    // The elements are already column-major, so no transpose is requested; ES 2.0 would not accept
    // one.
    if (type_ == Uniform) glUniformMatrix4fv(location_, 1, GL_FALSE, m);
    return *this;
}

Program::Symbol& Program::Symbol::operator=(const LibMatrix::mat3& m)
{
    if (type_ == Uniform) glUniformMatrix3fv(location_, 1, GL_FALSE, m);
    return *this;
}

Program::Symbol& Program::Symbol::operator=(const LibMatrix::vec2& v)
{
    if (type_ == Uniform) glUniform2fv(location_, 1, v);
    return *this;
}

Program::Symbol& Program::Symbol::operator=(const LibMatrix::vec3& v)
{
    if (type_ == Uniform) glUniform3fv(location_, 1, v);
    return *this;
}

Program::Symbol& Program::Symbol::operator=(const LibMatrix::vec4& v)
{
    if (type_ == Uniform) glUniform4fv(location_, 1, v);
    return *this;
}

Program::Symbol& Program::Symbol::operator=(const float& f)
{
    if (type_ == Uniform) glUniform1f(location_, f);
    return *this;
}

// Also the overload for samplers, which take their texture unit through glUniform1i.
Program::Symbol& Program::Symbol::operator=(const int& i)
{
    if (type_ == Uniform) glUniform1i(location_, i);
    return *this;
}
