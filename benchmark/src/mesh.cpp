#include "mesh.h"

#include <algorithm>
#include <cstring>

#include "gl-headers.h"
#include "log.h"

Mesh::Mesh()
    : vertex_size_(0), vertex_stride_(0), interleave_(false), vbo_update_method_(VBOUpdateMethodMap),
      vbo_usage_(VBOUsageStatic)
{
}

Mesh::~Mesh()
{
    reset();
}

void Mesh::set_vertex_format(const std::vector<int>& format)
{
    int pos = 0;
    vertex_format_.clear();
    for (int size : format) {
        vertex_format_.push_back(std::pair<int, int>(size, pos));
        pos += size;
    }
    vertex_size_ = pos;
}

void Mesh::set_attrib_locations(const std::vector<int>& locations)
{
    if (locations.size() != vertex_format_.size()) {
        Log::error("Trying to set attribute locations using wrong size\n");
    }
    attrib_locations_ = locations;
}

bool Mesh::check_attrib(unsigned int pos, int size)
{
    if (pos >= vertex_format_.size()) {
        Log::error("Trying to set non-existent attribute\n");
        return false;
    }
    if (vertex_format_[pos].first != size) {
        Log::error("Trying to set attribute with value of invalid type\n");
        return false;
    }
    return true;
}

std::vector<float>& Mesh::ensure_vertex()
{
    if (vertices_.empty()) {
        next_vertex();
    }
    return vertices_.back();
}

void Mesh::set_attrib(unsigned int pos, const LibMatrix::vec2& v, std::vector<float>* vertex)
{
    if (!check_attrib(pos, 2)) return;
    std::vector<float>& vtx = vertex ? *vertex : ensure_vertex();
    int offset = vertex_format_[pos].second;
    vtx[offset] = v.x();
    vtx[offset + 1] = v.y();
}

void Mesh::set_attrib(unsigned int pos, const LibMatrix::vec3& v, std::vector<float>* vertex)
{
    if (!check_attrib(pos, 3)) return;
    std::vector<float>& vtx = vertex ? *vertex : ensure_vertex();
    int offset = vertex_format_[pos].second;
    vtx[offset] = v.x();
    vtx[offset + 1] = v.y();
    vtx[offset + 2] = v.z();
}

void Mesh::set_attrib(unsigned int pos, const LibMatrix::vec4& v, std::vector<float>* vertex)
{
    if (!check_attrib(pos, 4)) return;
    std::vector<float>& vtx = vertex ? *vertex : ensure_vertex();
    int offset = vertex_format_[pos].second;
    vtx[offset] = v.x();
    vtx[offset + 1] = v.y();
    vtx[offset + 2] = v.z();
    vtx[offset + 3] = v.w();
}

void Mesh::next_vertex()
{
    vertices_.push_back(std::vector<float>(static_cast<size_t>(vertex_size_), 0.0f));
}

namespace {

// Copies `count` floats at `offset` of every vertex from `first` to `last`
// (inclusive) one after the other into `dest`; returns the end of what was
// written. The usual attribute sizes get a fixed-size copy the compiler
// inlines, as these loops run over every updated vertex of every frame.
template <int N>
float* gather_fixed(const std::vector<std::vector<float>>& vertices, size_t first, size_t last, int offset,
                    float* dest)
{
    for (size_t v = first; v <= last; v++) {
        memcpy(dest, vertices[v].data() + offset, sizeof(float) * N);
        dest += N;
    }
    return dest;
}

float* gather(const std::vector<std::vector<float>>& vertices, size_t first, size_t last, int offset, int count,
              float* dest)
{
    switch (count) {
    case 2: return gather_fixed<2>(vertices, first, last, offset, dest);
    case 3: return gather_fixed<3>(vertices, first, last, offset, dest);
    case 4: return gather_fixed<4>(vertices, first, last, offset, dest);
    default: break;
    }
    for (size_t v = first; v <= last; v++) {
        memcpy(dest, vertices[v].data() + offset, sizeof(float) * count);
        dest += count;
    }
    return dest;
}

}  // namespace

bool Mesh::valid_range(const std::pair<size_t, size_t>& range) const
{
    return range.first <= range.second && range.second < vertices_.size();
}

void Mesh::build_array()
{
    size_t n = vertices_.size();
    if (interleave_) {
        float* array = new float[n * vertex_size_];
        if (n > 0) gather(vertices_, 0, n - 1, 0, vertex_size_, array);
        for (const auto& fmt : vertex_format_) {
            attrib_data_ptr_.push_back(array + fmt.second);
        }
        vertex_arrays_.push_back(array);
        vertex_stride_ = vertex_size_ * sizeof(float);
    } else {
        for (const auto& fmt : vertex_format_) {
            float* array = new float[n * fmt.first];
            if (n > 0) gather(vertices_, 0, n - 1, fmt.second, fmt.first, array);
            vertex_arrays_.push_back(array);
            attrib_data_ptr_.push_back(array);
        }
        vertex_stride_ = 0;
    }
}

void Mesh::build_vbo()
{
    delete_array();
    build_array();
    attrib_data_ptr_.clear();
    GLenum usage = GL_STATIC_DRAW;
    if (vbo_usage_ == VBOUsageStream) usage = GL_STREAM_DRAW;
    else if (vbo_usage_ == VBOUsageDynamic) usage = GL_DYNAMIC_DRAW;
    size_t n = vertices_.size();
    if (interleave_) {
        GLuint vbo;
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, n * vertex_size_ * sizeof(float), vertex_arrays_[0], usage);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        for (const auto& fmt : vertex_format_) {
            attrib_data_ptr_.push_back(reinterpret_cast<float*>(sizeof(float) * fmt.second));
            vbos_.push_back(vbo);
        }
        vertex_stride_ = vertex_size_ * sizeof(float);
    } else {
        for (size_t i = 0; i < vertex_format_.size(); i++) {
            GLuint vbo;
            glGenBuffers(1, &vbo);
            glBindBuffer(GL_ARRAY_BUFFER, vbo);
            glBufferData(GL_ARRAY_BUFFER, n * vertex_format_[i].first * sizeof(float), vertex_arrays_[i], usage);
            vbos_.push_back(vbo);
            attrib_data_ptr_.push_back(nullptr);
        }
        vertex_stride_ = 0;
    }
    delete_array();
}

void Mesh::update_array(const std::vector<std::pair<size_t, size_t>>& ranges)
{
    if (vertex_arrays_.empty()) {
        build_array();
        return;
    }
    for (const auto& range : ranges) {
        if (!valid_range(range)) {
            continue;
        }
        if (interleave_) {
            gather(vertices_, range.first, range.second, 0, vertex_size_,
                   vertex_arrays_[0] + range.first * vertex_size_);
        } else {
            for (size_t i = 0; i < vertex_format_.size(); i++) {
                int size = vertex_format_[i].first;
                gather(vertices_, range.first, range.second, vertex_format_[i].second, size,
                       vertex_arrays_[i] + range.first * size);
            }
        }
    }
}

// No client copy of the whole mesh is kept for buffers: mapped buffers are
// written straight from the vertices, sub-data goes through one small
// staging range that stays in the cache.
void Mesh::update_vbo(const std::vector<std::pair<size_t, size_t>>& ranges)
{
    if (vbos_.empty()) {
        build_vbo();
        return;
    }
    bool map = vbo_update_method_ == VBOUpdateMethodMap;
    if (!map) {
        size_t largest = 0;
        for (const auto& range : ranges) {
            if (valid_range(range)) largest = std::max(largest, range.second - range.first + 1);
        }
        size_t floats = largest * static_cast<size_t>(vertex_size_);
        if (staging_.size() < floats) staging_.resize(floats);
    }
    size_t buffers = interleave_ ? 1 : vertex_format_.size();
    for (size_t i = 0; i < buffers; i++) {
        int floats = interleave_ ? vertex_size_ : vertex_format_[i].first;
        int offset = interleave_ ? 0 : vertex_format_[i].second;
        glBindBuffer(GL_ARRAY_BUFFER, vbos_[i]);
        float* mapped = nullptr;
        if (map) {
            if (!GLExtensions::MapBuffer) {
                continue;
            }
            mapped = static_cast<float*>(GLExtensions::MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES));
        }
        for (const auto& range : ranges) {
            if (!valid_range(range)) {
                continue;
            }
            if (map) {
                if (mapped) gather(vertices_, range.first, range.second, offset, floats, mapped + range.first * floats);
            } else {
                size_t count = (range.second - range.first + 1) * floats;
                gather(vertices_, range.first, range.second, offset, floats, staging_.data());
                glBufferSubData(GL_ARRAY_BUFFER, range.first * floats * sizeof(float), count * sizeof(float),
                                staging_.data());
            }
        }
        if (map) {
            GLExtensions::UnmapBuffer(GL_ARRAY_BUFFER);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Mesh::delete_array()
{
    for (float* array : vertex_arrays_) {
        delete[] array;
    }
    vertex_arrays_.clear();
}

void Mesh::delete_vbo()
{
    if (!vbos_.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(vbos_.size()), vbos_.data());
    }
    vbos_.clear();
}

void Mesh::render_array()
{
    for (size_t i = 0; i < vertex_format_.size() && i < attrib_locations_.size(); i++) {
        if (attrib_locations_[i] < 0) continue;
        glEnableVertexAttribArray(attrib_locations_[i]);
        glVertexAttribPointer(attrib_locations_[i], vertex_format_[i].first, GL_FLOAT, GL_FALSE, vertex_stride_,
                              attrib_data_ptr_[i]);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    for (size_t i = 0; i < vertex_format_.size() && i < attrib_locations_.size(); i++) {
        if (attrib_locations_[i] < 0) continue;
        glDisableVertexAttribArray(attrib_locations_[i]);
    }
}

void Mesh::render_vbo()
{
    for (size_t i = 0; i < vertex_format_.size() && i < attrib_locations_.size() && i < vbos_.size(); i++) {
        if (attrib_locations_[i] < 0) continue;
        glEnableVertexAttribArray(attrib_locations_[i]);
        glBindBuffer(GL_ARRAY_BUFFER, vbos_[i]);
        glVertexAttribPointer(attrib_locations_[i], vertex_format_[i].first, GL_FLOAT, GL_FALSE, vertex_stride_,
                              attrib_data_ptr_[i]);
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    for (size_t i = 0; i < vertex_format_.size() && i < attrib_locations_.size() && i < vbos_.size(); i++) {
        if (attrib_locations_[i] < 0) continue;
        glDisableVertexAttribArray(attrib_locations_[i]);
    }
}

void Mesh::reset()
{
    delete_array();
    delete_vbo();
    vertices_.clear();
    vertex_format_.clear();
    attrib_locations_.clear();
    attrib_data_ptr_.clear();
    std::vector<float>().swap(staging_);
    vertex_size_ = 0;
    vertex_stride_ = 0;
}

void Mesh::make_grid(int n_x, int n_y, double width, double height, double spacing,
                     grid_configuration_func conf_func)
{
    double side_width = (width - (n_x - 1) * spacing) / n_x;
    double side_height = (height - (n_y - 1) * spacing) / n_y;
    for (int i = 0; i < n_x; i++) {
        for (int j = 0; j < n_y; j++) {
            double ul_x = -width / 2 + i * (side_width + spacing);
            double ul_y = height / 2 - j * (side_height + spacing);
            LibMatrix::vec3 ul(static_cast<float>(ul_x), static_cast<float>(ul_y), 0);
            LibMatrix::vec3 ll(static_cast<float>(ul_x), static_cast<float>(ul_y - side_height), 0);
            LibMatrix::vec3 ur(static_cast<float>(ul_x + side_width), static_cast<float>(ul_y), 0);
            LibMatrix::vec3 lr(static_cast<float>(ul_x + side_width), static_cast<float>(ul_y - side_height), 0);
            if (conf_func) {
                conf_func(*this, i, j, n_x, n_y, ul, ll, ur, lr);
                continue;
            }
            std::vector<float> v(static_cast<size_t>(vertex_size_), 0.0f);
            std::vector<float> ul_v(v), ur_v(v), ll_v(v), lr_v(v);
            set_attrib(0, ul, &ul_v);
            set_attrib(0, ur, &ur_v);
            set_attrib(0, ll, &ll_v);
            set_attrib(0, lr, &lr_v);
            vertices_.push_back(ul_v);
            vertices_.push_back(ll_v);
            vertices_.push_back(ur_v);
            vertices_.push_back(ll_v);
            vertices_.push_back(lr_v);
            vertices_.push_back(ur_v);
        }
    }
}
