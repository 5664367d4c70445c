// The "ideas" scene: a scripted flight around a table while a lamp turns
// and a logo rises out of the table top.
#ifndef FENBENCH_SCENE_IDEAS_H_
#define FENBENCH_SCENE_IDEAS_H_

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "mat.h"
#include "scene-ideas/lamp.h"
#include "scene-ideas/logo.h"
#include "scene-ideas/table.h"
#include "scene.h"
#include "vec.h"

// A cubic through control points: segment i runs from point i + 1 to
// point i + 2, the outer points only shape the ends.
class Spline {
public:
    Spline() {}
    virtual ~Spline() {}
    void addControlPoint(const LibMatrix::vec3& point) { controlData_.push_back(point); }
    // Must run after the last addControlPoint, because getCurrentVec reads the blocks built here
    // and not the points. Running it again rebuilds them from the start.
    void calcParams();
    // Time is measured in segments, not seconds. Without segments, out is set to a default vec3.
    void getCurrentVec(float time, LibMatrix::vec3& out) const;
    size_t segments() const { return paramData_.size(); }

private:
    // Coefficients of one segment, highest power first: c[0] belongs to t cubed and c[3] is the
    // value at t = 0.
    struct Block {
        LibMatrix::vec3 c[4];
    };
    std::vector<LibMatrix::vec3> controlData_;
    std::vector<Block> paramData_;
};

class ViewFromSpline : public Spline {
public:
    ViewFromSpline();
};

class ViewToSpline : public Spline {
public:
    ViewToSpline();
};

class LightPositionSpline : public Spline {
public:
    LightPositionSpline();
};

class LogoPositionSpline : public Spline {
public:
    LogoPositionSpline();
};

class LogoRotationSpline : public Spline {
public:
    LogoRotationSpline();
};

// Holds the state of one run, from one setup to the next teardown. It cannot be copied: the logo
// and lamp delete GL objects in their destructors, and a copy would delete them twice.
class SceneIdeasPrivate {
public:
    SceneIdeasPrivate();
    SceneIdeasPrivate(const SceneIdeasPrivate&) = delete;
    SceneIdeasPrivate& operator=(const SceneIdeasPrivate&) = delete;

    void initialize(std::map<std::string, Scene::Option>& options);
    void initLights();
    void reset_time();
    void update_time();
    void update_projection(const LibMatrix::mat4& proj);
    void draw();
    bool valid() const { return valid_; }

    float currentSpeed() const { return currentSpeed_; }
    float currentTime() const { return currentTime_; }

    // The time in the forward-then-backward cycle for an elapsed run time.
    static float cycle_time(float elapsed, float speed, float offset);

private:
    // Stays false until initialize has got through every step.
    bool valid_;
    LibMatrix::Stack4 projection_;
    LibMatrix::Stack4 modelview_;
    float currentSpeed_;
    float currentTime_;
    // Cycle time at which the run starts, added after the elapsed time is scaled by the speed.
    float timeOffset_;
    // Monotonic clock reading from which elapsed time is measured.
    struct timespec startTime_;
    Table table_;
    VekkoLogo logo_;
    Lamp lamp_;
    ViewFromSpline viewFromSpline_;
    ViewToSpline viewToSpline_;
    LightPositionSpline lightPosSpline_;
    LogoPositionSpline logoPosSpline_;
    LogoRotationSpline logoRotSpline_;
    LibMatrix::vec3 viewFrom_;
    LibMatrix::vec3 viewTo_;
    LibMatrix::vec3 lightPos_;
    LibMatrix::vec3 logoPos_;
    LibMatrix::vec3 logoRot_;
    // Lights as passed to the lamp, which reads all three; the logo gets element 0. Draw renews
    // element 0 per frame, and the other two date from initLights.
    LibMatrix::vec4 lightPositions_[3];

    static const float CYCLE_TIME_;
    static const float START_TIME_;
    static const LibMatrix::vec4 light0_position_;
    static const LibMatrix::vec4 light1_position_;
    static const LibMatrix::vec4 light2_position_;
};

class SceneIdeas : public Scene {
public:
    explicit SceneIdeas(Canvas& canvas);
    ~SceneIdeas() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    // Owned here; null before the first setup and after teardown, which is why update and draw
    // test it.
    SceneIdeasPrivate* priv_;
};

#endif  // FENBENCH_SCENE_IDEAS_H_
