/*
 * Finds model files below the data path, parses 3DS and OBJ files into objects of vertices and
 * faces, and expands those into a mesh. find_models() fills a table shared by the whole process,
 * and load() only looks names up in it, so the scan has to come first. The loaders set flags that
 * say whether normals and texture coordinates came with the file; the calculate methods fill in
 * what is missing. calculate_texcoords() should run before calculate_normals(), since tangents are
 * derived from texture coordinates. convert_to_mesh() comes last and copies what the vertices hold
 * by then.
 */
#include "model.h"

#include <cmath>
#include <cstdint>
#include <sys/types.h>

#include <cstring>
#include <istream>
#include <limits>
#include <memory>

#include "log.h"
#include "options.h"
#include "util.h"

namespace {
// The table owns its descriptors for the whole run.
struct OwnedModelMap {
    // The map holds raw pointers, and its own destructor would free the nodes but not the
    // descriptors.
    ~OwnedModelMap()
    {
        for (auto& entry : map) {
            delete entry.second;
        }
    }
    ModelMap map;
};

// The table is created on the first call and destroyed at exit. find_models(), load() and
// clear_models() all reach it through here.
ModelMap& model_map()
{
    static OwnedModelMap table;
    return table.map;
}

// Reads exactly n bytes or logs the read site and fails.
bool read_exact(std::istream& is, void* dst, size_t n, int site)
{
    is.read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    size_t got = static_cast<size_t>(is.gcount());
    if (got != n) {
        Log::error("%s: %d: Failed to read %zd bytes from 3ds file (read %zd)\n", "load_3ds", site,
                   static_cast<ssize_t>(n), static_cast<ssize_t>(got));
        return false;
    }
    return true;
}

// Bytes 00 41 give 0x4100. Building the value from single bytes makes the result independent of
// the host's byte order.
uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p)
{
    // Each byte is widened first: an unsigned char promotes to int, and 0x80 or more shifted left
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

float lefloat(const unsigned char* p)
{
    uint32_t bits = le32(p);
    float f;
    // The bits are copied and not read through a cast pointer, which would break the aliasing
    // rules. Bytes 00 00 80 3f become 0x3f800000, which is 1.0f.
    memcpy(&f, &bits, sizeof(f));
    return f;
}

bool read_u16(std::istream& is, uint16_t& out, int site)
{
    unsigned char b[2];
    if (!read_exact(is, b, 2, site)) return false;
    out = le16(b);
    return true;
}
}  // namespace

const ModelMap& Model::find_models()
{
    ModelMap& models = model_map();
    // A filled table is returned as it is, so a changed data path has no effect until
    // clear_models() has run. An empty one is scanned again on each call.
    if (!models.empty()) {
        return models;
    }
    std::vector<std::string> pathVec;
    Util::list_files(Options::data_path + "/models", pathVec);
    for (const std::string& curPath : pathVec) {
        size_t namePos = curPath.rfind('/');
        namePos = (namePos == std::string::npos) ? 0 : namePos + 1;
        ModelFormat format = MODEL_INVALID;
        size_t extPos = curPath.rfind(".3ds");
        if (extPos != std::string::npos) {
            format = MODEL_3DS;
        } else {
            extPos = curPath.rfind(".obj");
            if (extPos != std::string::npos) {
                format = MODEL_OBJ;
            }
        }
        // The offsets are compared because the extension may match inside a directory name: in
        // a.3ds/readme the match is at 1 and the name starts at 6, so the file is skipped.
        if (format == MODEL_INVALID || extPos < namePos) {
            continue;
        }
        // models/cube.3ds has its name at 7 and its extension at 11, which gives cube.
        std::string name(curPath, namePos, extPos - namePos);
        // The first path listed for a name wins, so cube.3ds and cube.obj cannot both be in the
        // table.
        if (models.find(name) == models.end()) {
            models[name] = new ModelDescriptor(name, format, curPath);
        }
    }
    return models;
}

// Frees the descriptors as well, so pointers taken from find_models() are invalid afterwards.
void Model::clear_models()
{
    for (auto& entry : model_map()) {
        delete entry.second;
    }
    model_map().clear();
}

// An unknown name gives false and leaves the model untouched. A successful load adds to the
// objects already held and does not replace them.
bool Model::load(const std::string& modelName)
{
    const ModelMap& models = model_map();
    auto it = models.find(modelName);
    if (it == models.end()) {
        return false;
    }
    if (it->second->format() == MODEL_3DS) {
        return load_3ds(it->second->pathname());
    }
    if (it->second->format() == MODEL_OBJ) {
        return load_obj(it->second->pathname());
    }
    return false;
}

// Later code indexes object.vertices with the face indices directly, so both loaders run this
// before they report success. Indices count from 0: with 8 vertices, 7 passes and 8 fails. Texture
// and normal indices are looked at only when the face has the flag for them.
bool Model::check_faces(const Object& object, const std::string& filename) const
{
    size_t n = object.vertices.size();
    for (const Face& f : object.faces) {
        if (f.v.x() >= n || f.v.y() >= n || f.v.z() >= n) {
            Log::error("Face index out of range in model file '%s'\n", filename.c_str());
            return false;
        }
        if (((f.which & OBJ_FACE_T) && (f.t.x() >= n || f.t.y() >= n || f.t.z() >= n)) ||
            ((f.which & OBJ_FACE_N) && (f.n.x() >= n || f.n.y() >= n || f.n.z() >= n))) {
            Log::error("Face index out of range in model file '%s'\n", filename.c_str());
            return false;
        }
    }
    return true;
}

// Walks the file as a flat run of chunks, each starting with a 2-byte id and a 4-byte length that
// includes those 6 bytes. Nesting is not tracked; the data chunks apply to the object that was
// named last.
bool Model::load_3ds(const std::string& filename)
{
    Log::debug("Loading model from 3ds file '%s'\n", filename.c_str());
    std::unique_ptr<std::istream> input(Util::get_resource(filename));
    std::istream& is = *input;
    if (!is.good()) {
        Log::error("Could not open 3ds file '%s'\n", filename.c_str());
        return false;
    }
    size_t first_new = objects_.size();
    Object* object = nullptr;
    // Captures object by reference, so it sees the one set by the latest 0x4000 chunk.
    auto need_object = [&](const char* what) {
        if (object == nullptr) {
            Log::error("3ds file '%s' has a %s before any object\n", filename.c_str(), what);
            return false;
        }
        return true;
    };

    while (!is.eof()) {
        unsigned char idb[2];
        is.read(reinterpret_cast<char*>(idb), 2);
        std::streamsize got = is.gcount();
        // No bytes left between two chunks is the normal end: the read has set the eof state, and
        // the loop condition stops the walk. A single leftover byte is an error.
        if (got == 0) {
            continue;
        }
        if (got != 2) {
            Log::error("%s: %d: Failed to read %zd bytes from 3ds file (read %zd)\n", "load_3ds", 400,
                       static_cast<ssize_t>(2), static_cast<ssize_t>(got));
            return false;
        }
        uint16_t chunk_id = le16(idb);
        unsigned char lenb[4];
        if (!read_exact(is, lenb, 4, 405)) return false;
        uint32_t chunk_length = le32(lenb);
        // A smaller value could not cover the header, and chunk_length - 6 below is unsigned and
        // would wrap to a huge skip.
        if (chunk_length < 6) {
            Log::error("3ds file '%s' has a chunk of invalid length %u\n", filename.c_str(), chunk_length);
            return false;
        }

        switch (chunk_id) {
            // Only the header is consumed for these, so the next pass reads the first chunk inside
            // them.
            case 0x4d4d:
            case 0x3d3d:
            case 0x4100:
                break;
            case 0x4000: {
                std::string name;
                for (int i = 0; i < 20; i++) {
                    char c;
                    if (!read_exact(is, &c, 1, 436)) return false;
                    if (c == '\0') break;
                    name += c;
                }
                objects_.push_back(Object(name));
                // Taken again after each push_back(), which may move the objects and leave an
                // older pointer dangling.
                object = &objects_.back();
                break;
            }
            case 0x4110: {
                if (!need_object("vertex list")) return false;
                uint16_t qty;
                if (!read_u16(is, qty, 463)) return false;
                object->vertices.resize(qty);
                for (uint16_t i = 0; i < qty; i++) {
                    unsigned char b[12];
                    if (!read_exact(is, b, 12, 468)) return false;
                    object->vertices[i].v = LibMatrix::vec3(lefloat(b), lefloat(b + 4), lefloat(b + 8));
                }
                break;
            }
            case 0x4120: {
                if (!need_object("face list")) return false;
                uint16_t qty;
                if (!read_u16(is, qty, 487)) return false;
                object->faces.resize(qty);
                for (uint16_t i = 0; i < qty; i++) {
                    unsigned char b[8];
                    if (!read_exact(is, b, 8, 491)) return false;
                    // Only 6 of the 8 bytes are used, as three corner indices. The face's which
                    // stays 0, so append_object_to_mesh() reads normals and texture coordinates at
                    // the vertex index.
                    object->faces[i].v = LibMatrix::uvec3(le16(b), le16(b + 2), le16(b + 4));
                }
                break;
            }
            case 0x4140: {
                if (!need_object("mapping list")) return false;
                uint16_t qty;
                if (!read_u16(is, qty, 510)) return false;
                // Coordinates are written into existing vertices, so the vertex list has to come
                // first in the file. A shorter mapping list is accepted and leaves the remaining
                // vertices as they were.
                if (qty > object->vertices.size()) {
                    Log::error("3ds file '%s' maps %u coordinates onto %zu vertices\n", filename.c_str(),
                               static_cast<unsigned int>(qty), object->vertices.size());
                    return false;
                }
                for (uint16_t i = 0; i < qty; i++) {
                    unsigned char b[8];
                    if (!read_exact(is, b, 8, 513)) return false;
                    object->vertices[i].t = LibMatrix::vec2(lefloat(b), lefloat(b + 4));
                }
                gotTexcoords_ = true;
                break;
            }
            default:
                // The 6 header bytes are already read: a chunk of length 30 skips 24 more.
                is.seekg(chunk_length - 6, std::ios_base::cur);
                if (is.fail()) {
                    // Seeking past the end is only noticed at the next read.
                    is.clear();
                    is.seekg(0, std::ios_base::end);
                    // Reading at the end sets the eof state that the loop condition tests; clear()
                    // has just removed it.
                    is.get();
                }
                break;
        }
    }

    // Checked only after the whole file is read, since a face list may come before the vertex list
    // it refers to.
    for (size_t i = first_new; i < objects_.size(); i++) {
        if (!check_faces(objects_[i], filename)) {
            return false;
        }
    }
    if (objects_.size() > first_new) {
        compute_bounding_box(objects_.back());
    }
    for (const Object& obj : objects_) {
        Log::debug("    Object name: %s Vertex count: %d Face count: %d\n", obj.name.c_str(),
                   static_cast<int>(obj.vertices.size()), static_cast<int>(obj.faces.size()));
    }
    return true;
}

namespace {
void get_values(const std::string& source, std::vector<float>& values)
{
    std::vector<std::string> elems;
    Util::split(source, ' ', elems, Util::SplitModeFuzzy);
    for (const std::string& e : elems) {
        values.push_back(Util::fromString<float>(e));
    }
}
}  // namespace

// Reads positions, normals and texture coordinates into separate lists, then merges them by index
// into the vertices of a single object. An o line only sets that object's name, and lines with
// other keywords are ignored.
bool Model::load_obj(const std::string& filename)
{
    Log::debug("Loading model from obj file '%s'\n", filename.c_str());
    std::unique_ptr<std::istream> input(Util::get_resource(filename));
    if (!input->good()) {
        Log::error("Failed to open '%s'\n", filename.c_str());
        return false;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(*input, line)) {
        lines.push_back(line);
    }

    Object object("");
    std::vector<LibMatrix::vec3> positions;
    std::vector<LibMatrix::vec3> normals;
    std::vector<LibMatrix::vec2> texcoords;

    for (const std::string& l : lines) {
        size_t sp = l.find(' ');
        // With no space in the line, sp is npos and the whole line becomes the keyword.
        std::string keyword = l.substr(0, sp);
        std::string args;
        if (sp != std::string::npos) {
            size_t start = l.find_first_not_of(' ', sp);
            if (start != std::string::npos) args = l.substr(start);
        }
        if (keyword == "v" || keyword == "vn") {
            std::vector<float> v;
            get_values(args, v);
            // Missing components become 0 and extra ones are dropped, so v[0] to v[2] exist even
            // for a line with no numbers.
            v.resize(3, 0.0f);
            (keyword == "v" ? positions : normals).push_back(LibMatrix::vec3(v[0], v[1], v[2]));
        } else if (keyword == "vt") {
            std::vector<float> v;
            get_values(args, v);
            v.resize(2, 0.0f);
            texcoords.push_back(LibMatrix::vec2(v[0], v[1]));
        } else if (keyword == "f") {
            std::vector<std::string> corners;
            Util::split(args, ' ', corners, Util::SplitModeFuzzy);
            std::vector<std::string> used;
            for (const std::string& c : corners) {
                if (!c.empty()) used.push_back(c);
            }
            if (used.size() < 3) {
                Log::error("Face with fewer than three corners in obj file '%s'\n", filename.c_str());
                return false;
            }
            unsigned int v[3], t[3], n[3];
            bool has_t[3], has_n[3];
            for (int i = 0; i < 3; i++) {
                std::vector<std::string> fields;
                Util::split(used[i], '/', fields, Util::SplitModeNormal);
                // From here on 0 stands for a missing index. OBJ counts from 1, so no valid index
                // is lost.
                v[i] = fields.empty() ? 0 : Util::fromString<unsigned int>(fields[0]);
                has_t[i] = fields.size() > 1 && !fields[1].empty();
                has_n[i] = fields.size() > 2 && !fields[2].empty();
                t[i] = has_t[i] ? Util::fromString<unsigned int>(fields[1]) : 0;
                n[i] = has_n[i] ? Util::fromString<unsigned int>(fields[2]) : 0;
            }
            Face face;
            face.which = OBJ_FACE_V;
            // The last of the three corners decides which flags are set. If an earlier corner
            // lacks that index, its 0 makes the face fail below: 1 2 3/4 gives t as 0, 0, 4.
            if (has_t[2]) face.which |= OBJ_FACE_T;
            if (has_n[2]) face.which |= OBJ_FACE_N;
            bool zero = v[0] == 0 || v[1] == 0 || v[2] == 0;
            if (face.which & OBJ_FACE_T) zero = zero || t[0] == 0 || t[1] == 0 || t[2] == 0;
            if (face.which & OBJ_FACE_N) zero = zero || n[0] == 0 || n[1] == 0 || n[2] == 0;
            if (zero) {
                Log::error("Face with a missing or zero index in obj file '%s'\n", filename.c_str());
                return false;
            }
            // Stored from 0: f 1/5 2/6 3/7 becomes v (0, 1, 2) and t (4, 5, 6). The zero check has
            // to come first, or 0 - 1 would wrap to the largest unsigned value.
            face.v = LibMatrix::uvec3(v[0] - 1, v[1] - 1, v[2] - 1);
            if (face.which & OBJ_FACE_T) face.t = LibMatrix::uvec3(t[0] - 1, t[1] - 1, t[2] - 1);
            if (face.which & OBJ_FACE_N) face.n = LibMatrix::uvec3(n[0] - 1, n[1] - 1, n[2] - 1);
            object.faces.push_back(face);
        } else if (keyword == "o") {
            object.name = args;
        }
    }

    if (!texcoords.empty()) gotTexcoords_ = true;
    if (!normals.empty()) gotNormals_ = true;

    // The positions set the vertex count. Slot i gets the i-th entry of each list, and entries
    // beyond that count are dropped, so a slot's t and n need not belong to its position.
    object.vertices.resize(positions.size());
    for (size_t i = 0; i < positions.size(); i++) {
        object.vertices[i].v = positions[i];
        if (i < texcoords.size()) object.vertices[i].t = texcoords[i];
        if (i < normals.size()) object.vertices[i].n = normals[i];
    }
    if (!check_faces(object, filename)) {
        return false;
    }
    // A texture or normal index reads the list entry of that number.
    for (const Face& f : object.faces) {
        // check_faces() compares with the vertex count only. With 8 positions and 4 texture
        // coordinates, an index of 5 passes it but names a slot that no vt line filled.
        if (((f.which & OBJ_FACE_T) &&
             (f.t.x() >= texcoords.size() || f.t.y() >= texcoords.size() || f.t.z() >= texcoords.size())) ||
            ((f.which & OBJ_FACE_N) &&
             (f.n.x() >= normals.size() || f.n.y() >= normals.size() || f.n.z() >= normals.size()))) {
            Log::error("Face index past the texture or normal list in obj file '%s'\n", filename.c_str());
            return false;
        }
    }
    objects_.push_back(object);
    compute_bounding_box(objects_.back());
    const Object& o = objects_.back();
    Log::debug("Object name: %s Vertex count: %u Face count: %u\n", o.name.empty() ? "(none)" : o.name.c_str(),
               static_cast<unsigned int>(o.vertices.size()), static_cast<unsigned int>(o.faces.size()));
    return true;
}

void Model::compute_bounding_box(const Object& object)
{
    // The limits start swapped so that the first vertex replaces them. lowest() is needed because
    // min() is the smallest positive normal float, which would be wrong for a model with only
    // negative coordinates. With no vertices the minimum stays above the maximum.
    float minX = std::numeric_limits<float>::max();
    float minY = minX, minZ = minX;
    float maxX = std::numeric_limits<float>::lowest();
    float maxY = maxX, maxZ = maxX;
    for (const Vertex& vertex : object.vertices) {
        const LibMatrix::vec3& p = vertex.v;
        if (p.x() < minX) minX = p.x();
        if (p.y() < minY) minY = p.y();
        if (p.z() < minZ) minZ = p.z();
        if (p.x() > maxX) maxX = p.x();
        if (p.y() > maxY) maxY = p.y();
        if (p.z() > maxZ) maxZ = p.z();
    }
    minVec_ = LibMatrix::vec3(minX, minY, minZ);
    maxVec_ = LibMatrix::vec3(maxX, maxY, maxZ);
}

// Adds the unit normal of each face to its three corners, so a shared vertex ends up with an
// averaged direction in which small and large faces count the same. Does nothing once normals
// exist, be it from a file or an earlier call.
void Model::calculate_normals()
{
    if (gotNormals_) {
        return;
    }
    for (Object& object : objects_) {
        for (const Face& face : object.faces) {
            Vertex& a = object.vertices[face.v.x()];
            Vertex& b = object.vertices[face.v.y()];
            Vertex& c = object.vertices[face.v.z()];
            LibMatrix::vec3 e1 = b.v - a.v;
            LibMatrix::vec3 e2 = c.v - a.v;
            // Corner order sets the direction: (0,0,0), (1,0,0), (0,1,0) give edges along x and y
            // and the normal (0,0,1).
            LibMatrix::vec3 n = LibMatrix::vec3::cross(e1, e2).normalize();
            a.n += n;
            b.n += n;
            c.n += n;
            LibMatrix::vec2 u1 = b.t - a.t;
            LibMatrix::vec2 u2 = c.t - a.t;
            // Twice the signed area of the triangle in texture space. Both vectors are normalized
            // right after, so only the sign of d matters: it turns them round for mirrored
            // coordinates. With u1 (1,0) and u2 (0,1), d is 1, the tangent is e1 and the bitangent
            // is e2.
            float d = u1.x() * u2.y() - u2.x() * u1.y();
            LibMatrix::vec3 tangent = ((e1 * u2.y()) - (e2 * u1.y())) * d;
            LibMatrix::vec3 bitangent = ((e2 * u1.x()) - (e1 * u2.x())) * d;
            tangent.normalize();
            bitangent.normalize();
            a.nt += tangent;
            b.nt += tangent;
            c.nt += tangent;
            a.nb += bitangent;
            b.nb += bitangent;
            c.nb += bitangent;
        }
        for (Vertex& v : object.vertices) {
            v.nt = v.nt - v.n * LibMatrix::vec3::dot(v.nt, v.n);
            v.n.normalize();
            v.nt.normalize();
            v.nb.normalize();
        }
    }
    gotNormals_ = true;
}

// Derives coordinates from the direction of each vertex as seen from the centre of the bounding
// box, so a loader must have set that box. Only x and y of the direction are used; points mirrored
// front to back get the same coordinates.
void Model::calculate_texcoords()
{
    if (gotTexcoords_) {
        return;
    }
    LibMatrix::vec3 center = (maxVec_ + minVec_) * 0.5f;
    for (Object& object : objects_) {
        for (Vertex& v : object.vertices) {
            LibMatrix::vec3 d = v.v - center;
            d.normalize();
            // asin() returns -pi/2 to pi/2, so the result runs from 0 to 1: a d.x() of -1 gives 0,
            // 0 gives 0.5 and 1 gives 1.
            double tx = std::asin(d.x()) / 3.141592653589793 + 0.5;
            double ty = std::asin(d.y()) / 3.141592653589793 + 0.5;
            v.t = LibMatrix::vec2(static_cast<float>(tx), static_cast<float>(ty));
        }
    }
    gotTexcoords_ = true;
}

// Positions go to entry 0, normals to 1 and texture coordinates to 2, which makes 8 floats per
// vertex.
void Model::convert_to_mesh(Mesh& mesh)
{
    std::vector<std::pair<AttribType, int>> attribs;
    attribs.push_back(std::pair<AttribType, int>(AttribTypePosition, 3));
    attribs.push_back(std::pair<AttribType, int>(AttribTypeNormal, 3));
    attribs.push_back(std::pair<AttribType, int>(AttribTypeTexcoord, 2));
    convert_to_mesh(mesh, attribs);
}

// Each pair is a type and its number of floats, in the order wanted within the vertex. The mesh is
// reset first, so the result does not add to earlier contents.
void Model::convert_to_mesh(Mesh& mesh, const std::vector<std::pair<AttribType, int>>& attribs)
{
    std::vector<int> format;
    // -1 marks a type that was not asked for, and append_object_to_mesh() leaves it out. If a type
    // is listed twice, the later entry is the one that gets filled.
    int p_pos = -1, n_pos = -1, t_pos = -1, nt_pos = -1, nb_pos = -1;
    mesh.reset();
    for (size_t i = 0; i < attribs.size(); i++) {
        int idx = static_cast<int>(i);
        switch (attribs[i].first) {
            case AttribTypePosition: p_pos = idx; break;
            case AttribTypeNormal: n_pos = idx; break;
            case AttribTypeTexcoord: t_pos = idx; break;
            case AttribTypeTangent: nt_pos = idx; break;
            case AttribTypeBitangent: nb_pos = idx; break;
            default: break;
        }
        // A custom entry gets its room in the format too, but no index above, so no value is
        // written for it here.
        format.push_back(attribs[i].second);
    }
    mesh.set_vertex_format(format);
    for (const Object& object : objects_) {
        append_object_to_mesh(object, mesh, p_pos, n_pos, t_pos, nt_pos, nb_pos);
    }
}

// Writes three full vertices for each face and shares none: a cube of 12 faces and 8 vertices
// becomes 36 mesh vertices.
void Model::append_object_to_mesh(const Object& object, Mesh& mesh, int p_pos, int n_pos, int t_pos, int nt_pos,
                                  int nb_pos)
{
    for (const Face& face : object.faces) {
        const unsigned int vi[3] = {face.v.x(), face.v.y(), face.v.z()};
        const unsigned int ni[3] = {face.n.x(), face.n.y(), face.n.z()};
        const unsigned int ti[3] = {face.t.x(), face.t.y(), face.t.z()};
        for (int k = 0; k < 3; k++) {
            // Starts the vertex that the set_attrib() calls below fill, so it has to come first.
            mesh.next_vertex();
            const Vertex& v = object.vertices[vi[k]];
            if (p_pos >= 0) mesh.set_attrib(p_pos, v.v);
            // A face without normal indices of its own falls back to the vertex index, which is
            // where calculate_normals() stores its results.
            if (n_pos >= 0) mesh.set_attrib(n_pos, object.vertices[(face.which & OBJ_FACE_N) ? ni[k] : vi[k]].n);
            if (t_pos >= 0) mesh.set_attrib(t_pos, object.vertices[(face.which & OBJ_FACE_T) ? ti[k] : vi[k]].t);
            if (nt_pos >= 0) mesh.set_attrib(nt_pos, v.nt);
            if (nb_pos >= 0) mesh.set_attrib(nb_pos, v.nb);
        }
    }
}
