/*
 * Assembles GLSL text in source_ from files and strings, edits it by plain text search, and
 * produces the final shader in str(). Additions go either to global scope or to the start of a
 * named function; the add_const and add_array methods format their values and pass them through
 * that same route. str() puts macros and precision statements in front without changing source_,
 * so it can be called again after more edits. Precision comes from the object if it was set there,
 * otherwise from static defaults shared by all objects, which should be set before str() is
 * called.
 */
#include "shader-source.h"

#include <iomanip>
#include <istream>
#include <memory>

#include "log.h"
#include "util.h"

// Indexed by shader type; slot 2 serves a type that is not known.
ShaderSource::Precision ShaderSource::default_precision_[3];

namespace {
// Fixed notation keeps the decimal point: 1 becomes "1.000000". A bare "1" would be an int in GLSL
// ES, which does not convert it to float. Values below half a millionth come out as zero.
std::string fixed6(float f)
{
    std::stringstream ss;
    ss << std::fixed << std::setprecision(6) << f;
    return ss.str();
}

// Matches whole lower-case words; anything else, including an empty string, means the default.
ShaderSource::PrecisionValue precision_value_from_string(const std::string& s)
{
    if (s == "high") return ShaderSource::PrecisionValueHigh;
    if (s == "medium") return ShaderSource::PrecisionValueMedium;
    if (s == "low") return ShaderSource::PrecisionValueLow;
    return ShaderSource::PrecisionValueDefault;
}

// Keeps the array index in range for the unknown type and for values outside the enum.
int type_index(ShaderSource::ShaderType type)
{
    return (type >= 0 && type < ShaderSource::ShaderTypeUnknown) ? static_cast<int>(type) : 2;
}
}  // namespace

ShaderSource::Precision::Precision()
    : int_precision(PrecisionValueDefault),
      float_precision(PrecisionValueDefault),
      sampler2d_precision(PrecisionValueDefault),
      samplercube_precision(PrecisionValueDefault)
{
}

ShaderSource::Precision::Precision(PrecisionValue int_p, PrecisionValue float_p, PrecisionValue sampler2d_p,
                                   PrecisionValue samplercube_p)
    : int_precision(int_p), float_precision(float_p), sampler2d_precision(sampler2d_p),
      samplercube_precision(samplercube_p)
{
}

// Order is int, float, sampler2D, samplerCube. With the elements "low" and "high", int becomes
// low, float high, and both samplers keep the default. Elements after the fourth are ignored.
ShaderSource::Precision::Precision(const std::string& precision_values) : Precision()
{
    std::vector<std::string> elems;
    Util::split(precision_values, ',', elems, Util::SplitModeFuzzy);
    for (size_t i = 0; i < elems.size() && i < 4; i++) {
        PrecisionValue v = precision_value_from_string(elems[i]);
        switch (i) {
            case 0: int_precision = v; break;
            case 1: float_precision = v; break;
            case 2: sampler2d_precision = v; break;
            default: samplercube_precision = v; break;
        }
    }
}

ShaderSource::ShaderSource(ShaderType type) : precision_has_been_set_(false), type_(type) {}

ShaderSource::ShaderSource(const std::string& filename, ShaderType type)
    : precision_has_been_set_(false), type_(type)
{
    // A file that can't be opened is only logged; the object then starts with empty source.
    append_file(filename);
}

// Appends to str and leaves it alone on failure. Every line gets a newline, even a last one that
// had none in the file, so text added behind it starts on a new line.
bool ShaderSource::load_file(const std::string& filename, std::string& str)
{
    std::unique_ptr<std::istream> is(Util::get_resource(filename));
    if (!is || !is->good()) {
        Log::error("Failed to open \"%s\"\n", filename.c_str());
        return false;
    }
    std::string line;
    while (std::getline(*is, line)) {
        str += line;
        str += '\n';
    }
    return true;
}

void ShaderSource::append(const std::string& str)
{
    // source_.str(...) in the editing methods puts the write position back to the start. Without
    // this seek, the next append would overwrite the beginning of the source.
    source_.seekp(0, std::ios_base::end);
    source_ << str;
}

void ShaderSource::append_file(const std::string& filename)
{
    std::string source;
    if (load_file(filename, source)) {
        append(source);
    }
}

// Replaces every occurrence, working on a copy of the text that is then put back. An empty pattern
// is refused because it would match at every position.
void ShaderSource::replace(const std::string& remove, const std::string& insert)
{
    if (remove.empty()) {
        return;
    }
    std::string str(source_.str());
    size_t pos = str.find(remove);
    while (pos != std::string::npos) {
        str.replace(pos, remove.size(), insert);
        // Resume behind the insertion, so an insertion holding the pattern
        // cannot make the loop endless.
        pos = str.find(remove, pos + insert.size());
    }
    // clear() only resets the stream's error flags; the next call replaces the text.
    source_.clear();
    source_.str(str);
}

// If the file can't be read, the pattern stays in the source.
void ShaderSource::replace_with_file(const std::string& remove, const std::string& filename)
{
    std::string source;
    if (load_file(filename, source)) {
        replace(remove, source);
    }
}

void ShaderSource::add(const std::string& str, const std::string& function)
{
    if (function.empty()) {
        add_global(str);
    } else {
        add_local(str, function);
    }
}

// Inserts after the last precision statement, so the added declarations are covered by it, or at
// the very top if there is none. As the place stays the same, a later addition normally lands
// above an earlier one and can't use names declared there.
void ShaderSource::add_global(const std::string& str)
{
    std::string source(source_.str());
    size_t pos = source.rfind("precision");
    if (pos == std::string::npos) {
        pos = 0;
    } else {
        size_t next_if = source.find("#if", pos);
        size_t next_endif = source.find("#endif", pos);
        // An #endif before the next #if means the statement sits inside a conditional block, so
        // the text goes behind that block instead of becoming conditional itself. A missing #if is
        // npos, the largest value, and so counts as farther away.
        if (next_endif != std::string::npos && next_endif < next_if) {
            pos = next_endif;
        }
        size_t nl = source.find('\n', pos);
        pos = (nl == std::string::npos) ? source.size() : nl + 1;
    }
    source.insert(pos, str);
    source_.clear();
    source_.str(source);
}

// Inserts on the line after the function's opening brace. In "void main(void)\n{\n    x = 1.0;"
// the text lands just before the assignment.
void ShaderSource::add_local(const std::string& str, const std::string& function)
{
    std::string source(source_.str());
    // Takes the first place the text occurs, so the definition should come before other mentions
    // of the name. If the name, brace or newline is missing, the source is left unchanged without
    // a message.
    size_t pos = source.find(function);
    if (pos != std::string::npos) pos = source.find('{', pos);
    if (pos != std::string::npos) pos = source.find('\n', pos);
    if (pos == std::string::npos) {
        return;
    }
    source.insert(pos + 1, str);
    source_.clear();
    source_.str(source);
}

void ShaderSource::add_const(const std::string& name, float f, const std::string& function)
{
    add("const float " + name + " = " + fixed6(f) + ";\n", function);
}

void ShaderSource::add_const(const std::string& name, std::vector<float>& array, const std::string& function)
{
    std::stringstream ss;
    ss << "const float " << name << "[" << array.size() << "] = {";
    for (size_t i = 0; i < array.size(); i++) {
        if (i) ss << ", ";
        ss << fixed6(array[i]);
    }
    ss << "\n};\n";
    add(ss.str(), function);
}

void ShaderSource::add_const(const std::string& name, const LibMatrix::vec2& v, const std::string& function)
{
    add("const vec2 " + name + " = vec2(" + fixed6(v.x()) + ", " + fixed6(v.y()) + ");\n", function);
}

void ShaderSource::add_const(const std::string& name, const LibMatrix::vec3& v, const std::string& function)
{
    add("const vec3 " + name + " = vec3(" + fixed6(v.x()) + ", " + fixed6(v.y()) + ", " + fixed6(v.z()) +
            ");\n",
        function);
}

void ShaderSource::add_const(const std::string& name, const LibMatrix::vec4& v, const std::string& function)
{
    add("const vec4 " + name + " = vec4(" + fixed6(v.x()) + ", " + fixed6(v.y()) + ", " + fixed6(v.z()) + ", " +
            fixed6(v.w()) + ");\n",
        function);
}

void ShaderSource::add_const(const std::string& name, const LibMatrix::mat3& m, const std::string& function)
{
    std::stringstream ss;
    ss << "const mat3 " << name << " = mat3(";
    for (int c = 0; c < 3; c++) {
        // GLSL's mat3() takes its values column by column, so the row index varies fastest here.
        ss << fixed6(m[0][c]) << ", " << fixed6(m[1][c]) << ", " << fixed6(m[2][c]);
        ss << (c < 2 ? ",\n" : "\n");
    }
    ss << ");\n";
    add(ss.str(), function);
}

void ShaderSource::add_array(const std::string& name, std::vector<float>& array, const std::string& init_function,
                             const std::string& decl_function)
{
    if (init_function.empty() || name.empty()) {
        return;
    }
    std::stringstream decl;
    decl << "float " << name << "[" << array.size() << "];\n";
    std::stringstream init;
    for (size_t i = 0; i < array.size(); i++) {
        init << name << "[" << i << "] = " << fixed6(array[i]) << ";\n";
    }
    // The assignments go in first because each insertion lands at the top of its function. If both
    // functions are the same, the declaration then ends up above its first use.
    add(init.str(), init_function);
    add(decl.str(), decl_function);
}

// Infers an unknown type from the built-in output the text mentions and remembers it. If neither
// name occurs, the type stays unknown and the next call searches again, so source added later can
// still settle it.
ShaderSource::ShaderType ShaderSource::type()
{
    if (type_ == ShaderTypeUnknown) {
        std::string source(source_.str());
        if (source.find("gl_FragColor") != std::string::npos) {
            type_ = ShaderTypeFragment;
        } else if (source.find("gl_Position") != std::string::npos) {
            type_ = ShaderTypeVertex;
        } else {
            Log::debug("Cannot infer shader type from contents. Leaving it Unknown.\n");
        }
    }
    return type_;
}

// Replaces the shared defaults for this object as a whole: members left at their default value are
// not filled in from them.
void ShaderSource::precision(const Precision& precision)
{
    precision_ = precision;
    precision_has_been_set_ = true;
}

// An unknown type sets the vertex and the fragment defaults together.
void ShaderSource::default_precision(const Precision& precision, ShaderType type)
{
    if (type >= 0 && type < ShaderTypeUnknown) {
        default_precision_[type] = precision;
    } else {
        default_precision_[ShaderTypeVertex] = precision;
        default_precision_[ShaderTypeFragment] = precision;
    }
}

const ShaderSource::Precision& ShaderSource::default_precision(ShaderType type)
{
    return default_precision_[type_index(type)];
}

// Writes nothing when the default is wanted, so GLSL's own default applies, except for float in
// fragment shaders.
void ShaderSource::emit_precision(std::stringstream& ss, PrecisionValue val, const std::string& type_str)
{
    static const char* const words[] = {"lowp", "mediump", "highp"};
    if (val == PrecisionValueHigh) {
        if (type_ == ShaderTypeFragment) {
            // ES 2.0 makes highp optional in fragment shaders, so there it is used only if the
            // macro says it exists, with mediump as the fallback.
            ss << "#ifdef GL_FRAGMENT_PRECISION_HIGH\n";
            ss << "precision highp " << type_str << ";\n";
            ss << "#else\n";
            ss << "precision mediump " << type_str << ";\n";
            ss << "#endif\n";
        } else {
            ss << "precision highp " << type_str << ";\n";
        }
    } else if (val == PrecisionValueLow || val == PrecisionValueMedium) {
        // The enum value is the index, so PrecisionValueLow and PrecisionValueMedium must match
        // their places in words.
        ss << "precision " << words[val] << " " << type_str << ";\n";
    } else if (type_ == ShaderTypeFragment && type_str == "float") {
        // GLSL ES has no default float precision in fragment shaders, and they would not compile
        // without this statement.
        ss << "precision mediump float;\n";
    }
}

std::string ShaderSource::str()
{
    // Has to run first: the choice of defaults, the macro condition and emit_precision() all
    // depend on the inferred type_.
    type();
    Precision precision = precision_has_been_set_ ? precision_ : default_precision(type_);

    std::stringstream header;
    // Defines the two macros in every case, empty where the qualifier isn't available, so the
    // shader text can use them without its own #if.
    header << "#if defined(GL_ES)";
    if (type_ == ShaderTypeFragment) header << " && defined(GL_FRAGMENT_PRECISION_HIGH)";
    header << "\n#define HIGHP_OR_DEFAULT highp\n#else\n#define HIGHP_OR_DEFAULT\n#endif\n";
    header << "#if defined(GL_ES)\n#define MEDIUMP_OR_DEFAULT mediump\n#else\n#define MEDIUMP_OR_DEFAULT\n#endif\n";

    std::stringstream group;
    emit_precision(group, precision.int_precision, "int");
    emit_precision(group, precision.float_precision, "float");
    emit_precision(group, precision.sampler2d_precision, "sampler2D");
    emit_precision(group, precision.samplercube_precision, "samplerCube");
    std::string statements = group.str();
    // Precision statements are kept to GL ES. A fragment shader with no settings gets just
    // "precision mediump float;" in this block, a vertex shader gets no block at all.
    if (!statements.empty()) {
        header << "#ifdef GL_ES\n" << statements << "#endif\n";
    }
    return header.str() + source_.str();
}
