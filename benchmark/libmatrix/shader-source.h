// Builds the text of one GLSL ES shader: files, placeholders, generated
// constants, and a precision header valid on GL ES and desktop GL.
#ifndef LIBMATRIX_SHADER_SOURCE_H_
#define LIBMATRIX_SHADER_SOURCE_H_

#include <sstream>
#include <string>
#include <vector>

#include "mat.h"
#include "vec.h"

// Collects the text of one shader in a string stream and keeps a precision choice beside it.
// Callers append text or whole files, substitute markers and add constants, then take the finished
// text from str(). Each object carries its own precision_ and type_, while the static
// default_precision_ table is shared by all sources and has one slot per ShaderType. The stream
// member means a ShaderSource can be moved but not copied, so pass it by reference.
class ShaderSource {
public:
    enum ShaderType : int {
        ShaderTypeVertex = 0,
        ShaderTypeFragment = 1,
        // The three values run from 0 to 2 and match the three slots of default_precision_; a new
        // type needs a larger table.
        ShaderTypeUnknown = 2,
    };
    enum PrecisionValue : int {
        PrecisionValueLow = 0,
        PrecisionValueMedium = 1,
        PrecisionValueHigh = 2,
        PrecisionValueDefault = 3,
    };
    struct Precision {
        Precision();
        // The argument order int, float, sampler2d, samplercube is the same as the order of words
        // in the string form below.
        Precision(PrecisionValue int_p, PrecisionValue float_p, PrecisionValue sampler2d_p,
                  PrecisionValue samplercube_p);
        // "int,float,sampler2d,samplercube" with high/medium/low words.
        explicit Precision(const std::string& precision_values);

        PrecisionValue int_precision;
        PrecisionValue float_precision;
        PrecisionValue sampler2d_precision;
        PrecisionValue samplercube_precision;
    };

    explicit ShaderSource(ShaderType type = ShaderTypeUnknown);
    ShaderSource(const std::string& filename, ShaderType type = ShaderTypeUnknown);

    void append(const std::string& str);
    void append_file(const std::string& filename);
    // Replaces every occurrence; the search resumes after each insertion.
    void replace(const std::string& remove, const std::string& insert);
    void replace_with_file(const std::string& remove, const std::string& filename);
    void add(const std::string& str, const std::string& function = "");

    void add_const(const std::string& name, float f, const std::string& function = "");
    // Takes a non-const reference, so the caller needs a named vector; a temporary does not bind
    // here.
    void add_const(const std::string& name, std::vector<float>& f, const std::string& function = "");
    void add_const(const std::string& name, const LibMatrix::vec2& v, const std::string& function = "");
    void add_const(const std::string& name, const LibMatrix::vec3& v, const std::string& function = "");
    void add_const(const std::string& name, const LibMatrix::vec4& v, const std::string& function = "");
    void add_const(const std::string& name, const LibMatrix::mat3& m, const std::string& function = "");
    void add_array(const std::string& name, std::vector<float>& array, const std::string& init_function,
                   const std::string& decl_function = "");

    ShaderType type();
    void precision(const Precision& precision);
    // Returns precision_ as it stands, without looking at precision_has_been_set_ or at the shared
    // defaults.
    const Precision& precision() const { return precision_; }
    std::string str();

    static void default_precision(const Precision& precision, ShaderType type = ShaderTypeUnknown);
    static const Precision& default_precision(ShaderType type);

private:
    void add_global(const std::string& str);
    void add_local(const std::string& str, const std::string& function);
    bool load_file(const std::string& filename, std::string& str);
    // Writes to the stream it is given, so precision lines can be built apart from source_.
    void emit_precision(std::stringstream& ss, PrecisionValue val, const std::string& type_str);

    std::stringstream source_;
    Precision precision_;
    bool precision_has_been_set_;
    ShaderType type_;
    static Precision default_precision_[3];
};

#endif  // LIBMATRIX_SHADER_SOURCE_H_
