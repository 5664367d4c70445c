// A GL ES 2.0 program with its shaders and a cache of named symbols.
#ifndef LIBMATRIX_PROGRAM_H_
#define LIBMATRIX_PROGRAM_H_

#include <map>
#include <string>
#include <vector>

#include "mat.h"
#include "vec.h"

// Move-only holder of one GL shader handle. Moving lets a vector of shaders grow without two
// elements naming the same handle.
class Shader {
public:
    // An empty shader: compile() and attach() do nothing on it, and release() has nothing to
    // delete.
    Shader() : handle_(0), type_(0), ready_(false), valid_(false) {}
    Shader(unsigned int type, const std::string& source);
    Shader(Shader&& other) noexcept;
    Shader& operator=(Shader&& other) noexcept;
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;
    // Leaves the GL object alone; release() deletes it.
    ~Shader() = default;

    void compile();
    void attach(unsigned int program);
    void release();
    bool valid() const { return valid_; }
    bool ready() const { return ready_; }
    const std::string& errorMessage() const { return message_; }

private:
    unsigned int handle_;
    unsigned int type_;
    std::string source_;
    std::string message_;
    bool ready_;
    bool valid_;
};

class Program {
public:
    // Location of one named attribute or uniform. Assigning a value sends it to GL and keeps no
    // copy here, so it can't be read back.
    class Symbol {
    public:
        enum SymbolType {
            // The name was found as neither attribute nor uniform; location() is then negative and
            // assignments are ignored.
            None = 0,
            Attribute = 1,
            Uniform = 2,
        };
        Symbol(const std::string& name, int location, SymbolType type)
            : type_(type), location_(location), name_(name)
        {
        }
        int location() const { return location_; }
        // Each assignment uploads to a uniform and does nothing otherwise.
        Symbol& operator=(const LibMatrix::mat4& m);
        Symbol& operator=(const LibMatrix::mat3& m);
        Symbol& operator=(const LibMatrix::vec2& v);
        Symbol& operator=(const LibMatrix::vec3& v);
        Symbol& operator=(const LibMatrix::vec4& v);
        // The argument type picks the GL call: 1.0f goes to glUniform1f and 1 to glUniform1i. A
        // double such as 1.0 fits both overloads equally and does not compile.
        Symbol& operator=(const float& f);
        Symbol& operator=(const int& i);

    private:
        SymbolType type_;
        int location_;
        std::string name_;
    };

    Program();
    // Calls release(), so a program that still holds GL objects must be destroyed while its
    // context is current.
    ~Program();
    // A copy would delete the same handle and the same symbols a second time.
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void init();
    void addShader(unsigned int type, const std::string& source);
    void build();
    void start();
    static void stop();
    void release();
    int getAttribIndex(const std::string& name);
    int getUniformLocation(const std::string& name);
    // Cached per name until release().
    Symbol& operator[](const std::string& name);
    bool valid() const { return valid_; }
    bool ready() const { return ready_; }
    const std::string& errorMessage() const { return message_; }

private:
    unsigned int handle_;
    // Owns the symbols, which release() deletes.
    std::map<std::string, Symbol*> symbols_;
    std::vector<Shader> shaders_;
    std::string message_;
    // Set by a successful link; start() needs this and valid_.
    bool ready_;
    bool valid_;
};

#endif  // LIBMATRIX_PROGRAM_H_
