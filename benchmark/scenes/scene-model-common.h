// What the scenes that draw one loaded model share: their option values,
// the model's orientation, mesh and camera framing, and for the scenes with
// a depth pass the support check and the per-run state.
#ifndef FENBENCH_SCENE_MODEL_COMMON_H_
#define FENBENCH_SCENE_MODEL_COMMON_H_

#include <map>
#include <string>

#include "mat.h"
#include "mesh.h"
#include "model.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

// The scanned model (texture) names joined with "," in map order: the
// accepted values of a "model" ("texture") option.
std::string model_option_values();
std::string texture_option_values();

// Models stored lying down or facing away get a fixed extra rotation: sets
// the three fields for those names and leaves them alone for all others.
void orient_model(const std::string& name, bool& orient, float& angle, LibMatrix::vec3& axis);

// Loads the named model, then orients it as orient_model does; false, with
// the fields untouched, when it does not load.
bool load_oriented_model(Model& model, const std::string& name, bool& orient, float& angle,
                         LibMatrix::vec3& axis);

// Fills mesh with the model's positions and normals, in that order, and
// with `texcoords` its texture coordinates after them; normals missing from
// the file are computed first.
void convert_model(Model& model, Mesh& mesh, bool texcoords = false);

// Builds mesh as the "use-vbo" and "interleave" options ask, buffers being
// updated by mapping; returns whether it uses buffers.
bool build_mesh_from_options(Mesh& mesh, std::map<std::string, Scene::Option>& options);

// Draws mesh from buffers or client arrays.
void render_mesh(Mesh& mesh, bool use_vbo);

// Gives mesh the locations of program's "position" and "normal" attributes.
void use_position_normal(Mesh& mesh, Program& program);

// Draws mesh with the "position" and "normal" attributes of program.
void render_mesh(Mesh& mesh, Program& program, bool use_vbo);

// transpose(inverse(modelview)): what turns the model's normals.
LibMatrix::mat4 normal_matrix(const LibMatrix::mat4& modelview);

// The camera framing of a model's bounding box, seen from 2 + radius in
// front of its centre.
struct ModelFrame {
    LibMatrix::vec3 center;
    float diagonal;  // the bounding box's diagonal length
    float radius;    // half of it
    float fovy;      // the field of view in degrees that holds that radius
};
ModelFrame frame_model(const Model& model);

// Depth textures and framebuffer objects, which a depth pass needs; the
// errors name scene_class.
bool depth_pass_supported(bool show_errors, const char* scene_class);

// The pieces of an off-screen depth target; `owner` names the target class
// in the log lines ("<owner>::setup: ...").

// The depth pass's program, from depth.vert and depth.frag.
bool load_depth_program(Program& program);
// Twice the canvas size, clamped to GL_MAX_TEXTURE_SIZE with the canvas's
// aspect; a clamp is logged as a debug line.
void depth_target_size(const char* owner, unsigned int canvas_width, unsigned int canvas_height,
                       unsigned int& width, unsigned int& height);
// Binds texture to GL_TEXTURE_2D and makes it a nearest-filtered,
// edge-clamped depth texture of the size.
void make_depth_texture(unsigned int texture, unsigned int width, unsigned int height);
// Whether the bound framebuffer is complete; logs the status when not.
bool framebuffer_complete(const char* owner);

// A scene whose state for one run lives in a Private made by setup and
// dropped by teardown. Private has a (Canvas&) constructor and
// setup(options) (false on failure, after which teardown releases what it
// made), teardown(), update(seconds since the start) and draw().
template <class Private>
class PrivateRunScene : public Scene {
public:
    PrivateRunScene(Canvas& canvas, const std::string& name) : Scene(canvas, name), priv_(nullptr) {}
    ~PrivateRunScene() override { delete priv_; }

    bool load() override
    {
        running_ = false;
        return true;
    }

    void unload() override {}

    bool setup() override
    {
        if (!Scene::setup()) {
            return false;
        }
        priv_ = new Private(canvas_);
        if (!priv_->setup(options_)) {
            // Release what a partial setup made before dropping it.
            priv_->teardown();
            delete priv_;
            priv_ = nullptr;
            return false;
        }
        start_running();
        return true;
    }

    void teardown() override
    {
        if (priv_) {
            priv_->teardown();
            delete priv_;
            priv_ = nullptr;
        }
        Scene::teardown();
    }

    void update() override
    {
        Scene::update();
        if (priv_) {
            priv_->update(lastUpdateTime_ - startTime_);
        }
    }

    void draw() override
    {
        if (priv_) {
            priv_->draw();
        }
    }

    ValidationResult validate() override { return ValidationUnknown; }

protected:
    Private* priv_;
};

#endif  // FENBENCH_SCENE_MODEL_COMMON_H_
