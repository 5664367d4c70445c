// 3DS and OBJ models of the data directory, converted into meshes.
#ifndef FENBENCH_MODEL_H_
#define FENBENCH_MODEL_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mesh.h"
#include "vec.h"

// Declares the table entry for a model file and the class that turns such a file into vertices and
// faces and then into a mesh. Callers run find_models(), load() a name, ask needNormals() and
// needTexcoords() what the file lacked, calculate that and finish with convert_to_mesh(). The
// flags and the bounding box belong to the whole Model, not to a single object in it.
enum ModelFormat {
    MODEL_INVALID = 0,
    MODEL_3DS = 1,
    MODEL_OBJ = 2,
};

class ModelDescriptor {
public:
    ModelDescriptor(const std::string& name, ModelFormat format, const std::string& pathname)
        : name_(name), pathname_(pathname), format_(format)
    {
    }
    const std::string& pathname() const { return pathname_; }
    ModelFormat format() const { return format_; }

private:
    std::string name_;
    std::string pathname_;
    ModelFormat format_;
};

// The key is the file name without directory and extension. The table behind find_models() owns
// the descriptors, so callers must not delete them.
typedef std::map<std::string, ModelDescriptor*> ModelMap;

class Model {
public:
    enum AttribType {
        AttribTypePosition = 1,
        AttribTypeNormal = 2,
        AttribTypeTexcoord = 3,
        AttribTypeTangent = 4,
        AttribTypeBitangent = 5,
        AttribTypeCustom = 6,
    };

    Model() : gotTexcoords_(false), gotNormals_(false) {}

    static const ModelMap& find_models();
    // Empties the table (tests point the data path elsewhere).
    static void clear_models();

    bool load(const std::string& modelName);
    bool load_3ds(const std::string& filename);
    bool load_obj(const std::string& filename);
    void calculate_normals();
    void calculate_texcoords();
    bool needNormals() const { return !gotNormals_; }
    bool needTexcoords() const { return !gotTexcoords_; }
    const LibMatrix::vec3& minVec() const { return minVec_; }
    const LibMatrix::vec3& maxVec() const { return maxVec_; }
    void convert_to_mesh(Mesh& mesh);
    void convert_to_mesh(Mesh& mesh, const std::vector<std::pair<AttribType, int>>& attribs);

    // Bits for Face::which, telling which of the index triples v, t and n were set from an OBJ
    // face line.
    static const unsigned int OBJ_FACE_V = 0x1;
    static const unsigned int OBJ_FACE_T = 0x2;
    static const unsigned int OBJ_FACE_N = 0x4;

    // For OBJ files slot i holds the i-th entry of each list, so v, n and t of one slot may belong
    // to different corners. nt and nb are filled by calculate_normals().
    struct Vertex {
        LibMatrix::vec3 v;
        LibMatrix::vec3 n;
        LibMatrix::vec2 t;
        LibMatrix::vec3 nt;
        LibMatrix::vec3 nb;
    };
    struct Face {
        Face() : which(0) {}
        LibMatrix::uvec3 v;
        LibMatrix::uvec3 n;
        LibMatrix::uvec3 t;
        unsigned int which;
    };
    struct Object {
        explicit Object(const std::string& nam) : name(nam) {}
        std::string name;
        std::vector<Vertex> vertices;
        std::vector<Face> faces;
    };

    const std::vector<Object>& objects() const { return objects_; }

private:
    void append_object_to_mesh(const Object& object, Mesh& mesh, int p_pos, int n_pos, int t_pos, int nt_pos,
                               int nb_pos);
    void compute_bounding_box(const Object& object);
    bool check_faces(const Object& object, const std::string& filename) const;

    bool gotTexcoords_;
    bool gotNormals_;
    LibMatrix::vec3 minVec_;
    LibMatrix::vec3 maxVec_;
    std::vector<Object> objects_;
};

#endif  // FENBENCH_MODEL_H_
