/*
 * Plays a scripted animation in which five splines, sampled at one shared time, give the eye, the
 * point looked at, the light, and the logo's position and rotation. SceneIdeas handles the scene's
 * life cycle and creates a SceneIdeasPrivate in each setup, which holds the clock, the matrix
 * stacks and the drawn objects. Each update turns elapsed time into a position in a cycle that
 * runs forward and then backward. Each draw samples the splines there and paints in a fixed order:
 * table, flat logo or shadow, lamp, solid logo, underside of the table.
 */
#include "scene-ideas.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "util.h"

using LibMatrix::mat4;
using LibMatrix::Stack4;
using LibMatrix::uvec3;
using LibMatrix::vec3;
using LibMatrix::vec4;

// Turns each run of four neighbouring points into one cubic, so n points give n - 3 segments. At t
// = 0 a segment yields p1 with slope p2 - p0, and at t = 1 it yields p2 with slope p3 - p1. The
// next segment starts with that same point and slope, so the path has no kinks.
void Spline::calcParams()
{
    paramData_.clear();
    // Written as i + 3 < size because size() - 3 would wrap around for fewer than three points.
    for (size_t i = 0; i + 3 < controlData_.size(); i++) {
        const vec3* p = &controlData_[i];
        Block b;
        double c0[3], c1[3], c2[3], c3[3];
        for (int k = 0; k < 3; k++) {
            double p0 = p[0][k], p1 = p[1][k], p2 = p[2][k], p3 = p[3][k];
            c3[k] = p1;
            c2[k] = p2 - p0;
            c1[k] = 2.0 * p0 - 2.0 * p1 + p2 - p3;
            c0[k] = -p0 + p1 - p2 + p3;
        }
        b.c[0] = vec3(static_cast<float>(c0[0]), static_cast<float>(c0[1]), static_cast<float>(c0[2]));
        b.c[1] = vec3(static_cast<float>(c1[0]), static_cast<float>(c1[1]), static_cast<float>(c1[2]));
        b.c[2] = vec3(static_cast<float>(c2[0]), static_cast<float>(c2[1]), static_cast<float>(c2[2]));
        b.c[3] = vec3(static_cast<float>(c3[0]), static_cast<float>(c3[1]), static_cast<float>(c3[2]));
        paramData_.push_back(b);
    }
}

// The whole part of time picks the segment and the rest is t within it: 3.25 reads block 3 at t =
// 0.25.
void Spline::getCurrentVec(float time, vec3& out) const
{
    if (paramData_.empty()) {
        out = vec3();
        return;
    }
    unsigned int i;
    float t;
    if (time >= static_cast<float>(paramData_.size())) {
        // Past the last segment (in the cycle only its exact end) hold the
        // end point instead of reading a block that is not there.
        i = static_cast<unsigned int>(paramData_.size() - 1);
        t = 1.0f;
    } else {
        // A time of 0 or less uses block 0; a negative one gives a negative t, which extends the
        // first cubic backward.
        i = time > 0.0f ? static_cast<unsigned int>(time) : 0;
        t = time - static_cast<float>(i);
    }
    const Block& b = paramData_[i];
    float t2 = t * t;
    float t3 = t2 * t;
    out = vec3(b.c[3].x() + b.c[2].x() * t + b.c[1].x() * t2 + b.c[0].x() * t3,
               b.c[3].y() + b.c[2].y() * t + b.c[1].y() * t2 + b.c[0].y() * t3,
               b.c[3].z() + b.c[2].z() * t + b.c[1].z() * t2 + b.c[0].z() * t3);
}

namespace {

// Repeating a point makes the path rest: a segment whose four points are equal is constant. Three
// equal points are not enough, because the fourth still bends the curve.
void addPoints(Spline& s, const vec3& p, int times)
{
    for (int k = 0; k < times; k++) {
        s.addControlPoint(p);
    }
}

}  // namespace

// Sixteen points give 13 segments. Time 0 is at the second point, with y = -3, so the flight
// begins below the table top; at the starting time of 0.6 the eye's y is about -1.13.
ViewFromSpline::ViewFromSpline()
{
    addControlPoint(vec3(-1.0f, 1.0f, -4.0f));
    addControlPoint(vec3(-1.0f, -3.0f, -4.0f));
    addControlPoint(vec3(-3.0f, 1.0f, -3.0f));
    addControlPoint(vec3(-1.8f, 2.0f, 5.4f));
    addControlPoint(vec3(-0.4f, 2.0f, 1.2f));
    addControlPoint(vec3(-0.2f, 1.5f, 0.6f));
    addControlPoint(vec3(-0.2f, 1.2f, 0.6f));
    addControlPoint(vec3(-0.8f, 1.0f, 2.4f));
    addControlPoint(vec3(-1.0f, 2.0f, 3.0f));
    addControlPoint(vec3(0.0f, 4.0f, 3.6f));
    addControlPoint(vec3(-0.8f, 4.0f, 1.2f));
    addControlPoint(vec3(-0.2f, 3.0f, 0.6f));
    addPoints(*this, vec3(-0.1f, 2.0f, 0.3f), 4);
    calcParams();
}

// The last eight points are equal, so the point looked at stays put from time 8 on.
ViewToSpline::ViewToSpline()
{
    addControlPoint(vec3(-1.0f, 1.0f, 0.0f));
    addControlPoint(vec3(-1.0f, -3.0f, 0.0f));
    addControlPoint(vec3(-1.0f, 1.0f, 0.0f));
    addPoints(*this, vec3(0.1f, 0.0f, -0.3f), 3);
    addControlPoint(vec3(0.0f, 0.2f, 0.0f));
    addControlPoint(vec3(0.0f, 0.6f, 0.0f));
    addPoints(*this, vec3(0.0f, 0.8f, 0.0f), 8);
    calcParams();
}

LightPositionSpline::LightPositionSpline()
{
    addPoints(*this, vec3(0.0f, 1.8f, 0.0f), 2);
    addPoints(*this, vec3(0.0f, 1.6f, 0.0f), 4);
    addControlPoint(vec3(0.0f, 1.4f, 0.0f));
    addControlPoint(vec3(0.0f, 1.3f, 0.0f));
    addControlPoint(vec3(-0.2f, 1.5f, 2.0f));
    addControlPoint(vec3(0.8f, 1.5f, -0.4f));
    addControlPoint(vec3(-0.8f, 1.5f, -0.4f));
    addControlPoint(vec3(0.8f, 2.0f, 1.0f));
    addControlPoint(vec3(1.8f, 5.0f, -1.8f));
    addPoints(*this, vec3(8.0f, 10.0f, -4.0f), 3);
    calcParams();
}

// The first six points are equal, so the logo rests at y = -0.5 until time 3. It passes through y
// = 0, the level of the table top, at time 5, where the seventh point is reached.
LogoPositionSpline::LogoPositionSpline()
{
    addPoints(*this, vec3(0.0f, -0.5f, 0.0f), 6);
    addControlPoint(vec3(0.0f, 0.0f, 0.0f));
    addControlPoint(vec3(0.0f, 0.6f, 0.0f));
    addControlPoint(vec3(0.0f, 0.75f, 0.0f));
    addPoints(*this, vec3(0.0f, 0.8f, 0.0f), 2);
    addPoints(*this, vec3(0.0f, 0.5f, 0.0f), 5);
    calcParams();
}

// Angles in degrees about x, y and z. Fifteen points give 12 segments, just enough for a cycle
// that ends at 12. The logo holds its angle until time 5 and again from time 10.
LogoRotationSpline::LogoRotationSpline()
{
    addPoints(*this, vec3(0.0f, 0.0f, -18.4f), 8);
    addControlPoint(vec3(240.0f, 360.0f, 180.0f));
    addControlPoint(vec3(90.0f, 180.0f, 90.0f));
    addPoints(*this, vec3(11.9f, 0.0f, -18.4f), 5);
    calcParams();
}

const float SceneIdeasPrivate::CYCLE_TIME_ = 12.0f;
const float SceneIdeasPrivate::START_TIME_ = 0.6f;
const vec4 SceneIdeasPrivate::light0_position_(0.0f, 1.0f, 0.0f, 0.0f);
const vec4 SceneIdeasPrivate::light1_position_(-1.0f, 0.0f, 0.0f, 0.0f);
const vec4 SceneIdeasPrivate::light2_position_(0.0f, -1.0f, 0.0f, 0.0f);

SceneIdeasPrivate::SceneIdeasPrivate()
    : valid_(false), currentSpeed_(1.0f), currentTime_(0.6f), timeOffset_(0.6f), startTime_()
{
}

// Prepares everything for a fresh object and sets valid_ as the last step, so an early return
// leaves it false. The lights are computed first, while no draw has yet put a view on the
// modelview stack.
void SceneIdeasPrivate::initialize(std::map<std::string, Scene::Option>& options)
{
    initLights();
    table_.init();
    if (!table_.valid()) {
        Log::debug("SceneIdeas: table object not properly initialized!\n");
        return;
    }
    logo_.init();
    if (!logo_.valid()) {
        Log::debug("SceneIdeas: logo object not properly initialized!\n");
        return;
    }
    lamp_.init();
    if (!lamp_.valid()) {
        Log::debug("SceneIdeas: lamp object not properly initialized!\n");
        return;
    }
    reset_time();
    if (options["speed"].value == "duration") {
        float duration = Util::fromString<float>(options["duration"].value);
        // Picks the speed at which the cycle first reaches its end after the given duration: for
        // 10 seconds it is (12 - 0.6) / 10 = 1.14, and 10 * 1.14 + 0.6 = 12.
        currentSpeed_ = (CYCLE_TIME_ - START_TIME_) / duration;
    } else {
        currentSpeed_ = Util::fromString<float>(options["speed"].value);
    }
    valid_ = true;
}

// The w of 0 makes these directions, which a translation does not change. Elements 1 and 2 keep
// these values for the object's life, while draw replaces element 0.
void SceneIdeasPrivate::initLights()
{
    const mat4& mv = modelview_.getCurrent();
    lightPositions_[0] = mv * light0_position_;
    lightPositions_[1] = mv * light1_position_;
    lightPositions_[2] = mv * light2_position_;
}

void SceneIdeasPrivate::reset_time()
{
    timeOffset_ = START_TIME_;
    clock_gettime(CLOCK_MONOTONIC, &startTime_);
}

// Folds running time into a triangle wave between 0 and 12, so the script plays forward and then
// in reverse without a jump. A tau of 15 has one whole cycle behind it and a remainder of 3,
// giving 12 - 3 = 9; a tau of 27 has two and gives 3. A tau of exactly 12 gives 12, not 0.
float SceneIdeasPrivate::cycle_time(float elapsed, float speed, float offset)
{
    float tau = elapsed * speed + offset;
    float t = std::fmod(tau, CYCLE_TIME_);
    // Whole cycles counted in floating point: a huge speed must not
    // overflow an integer conversion.
    double cycles = std::trunc(static_cast<double>(tau) / CYCLE_TIME_);
    if (std::fmod(cycles, 2.0) == 1.0) {
        t = CYCLE_TIME_ - t;
    }
    return t;
}

void SceneIdeasPrivate::update_time()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond difference may be negative; adding it to the seconds as a double makes up for
    // that, as in 1 - 0.3 = 0.7.
    float elapsed = static_cast<float>((now.tv_sec - startTime_.tv_sec) +
                                       (now.tv_nsec - startTime_.tv_nsec) / 1000000000.0);
    currentTime_ = cycle_time(elapsed, currentSpeed_, timeOffset_);
}

void SceneIdeasPrivate::update_projection(const mat4& proj)
{
    if (projection_.getCurrent() == proj) {
        return;
    }
    projection_.loadIdentity();
    projection_ *= proj;
}

namespace {

const double kPi = 3.141592653589793;

// Cuts toward zero to a tenth of a degree: 11.97 becomes 11.9 and -11.97 becomes -11.9.
float tenth(float degrees)
{
    return static_cast<float>(static_cast<int>(degrees * 10.0) * 0.1);
}

// Each rotate multiplies on the right, so the last one acts on the vertices first. The turns by 45
// and 35.3 degrees bring a body diagonal of the logo's cube onto the z axis, the spline's angles
// then turn it, and the -90 degrees about x stand that axis upright. With x and y angles of 0, the
// z angle thus spins the logo about its vertical diagonal.
void orientLogo(Stack4& ms, const vec3& rot)
{
    ms.rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    ms.rotate(tenth(rot.z()), 0.0f, 0.0f, 1.0f);
    ms.rotate(tenth(rot.y()), 0.0f, 1.0f, 0.0f);
    ms.rotate(tenth(rot.x()), 1.0f, 0.0f, 0.0f);
    ms.rotate(35.3f, 1.0f, 0.0f, 0.0f);
    ms.rotate(45.0f, 0.0f, 1.0f, 0.0f);
}

}  // namespace

// Draws one frame at currentTime_. The order matters because part of it runs without a depth test,
// where later drawing covers earlier drawing.
void SceneIdeasPrivate::draw()
{
    viewFromSpline_.getCurrentVec(currentTime_, viewFrom_);
    viewToSpline_.getCurrentVec(currentTime_, viewTo_);
    lightPosSpline_.getCurrentVec(currentTime_, lightPos_);
    logoPosSpline_.getCurrentVec(currentTime_, logoPos_);
    logoRotSpline_.getCurrentVec(currentTime_, logoRot_);

    logo_.setPosition(logoPos_);
    vec4 lightPosition(lightPos_.x(), lightPos_.y(), lightPos_.z(), 0.0f);

    modelview_.loadIdentity();
    modelview_.lookAt(viewFrom_.x(), viewFrom_.y(), viewFrom_.z(), viewTo_.x(), viewTo_.y(), viewTo_.z(), 0.0f, 1.0f,
                      0.0f);

    float paperLight = 0.0f;
    if (viewFrom_.y() > 0.0f) {
        table_.draw(modelview_, projection_, lightPos_, logoPos_, currentTime_, paperLight);
    }

    // The flat logo and the shadow both lie in the plane y = 0. Without the depth test they paint
    // over the table instead of competing with it for depth.
    glEnable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);

    if (logoPos_.y() < 0.0f) {
        uvec3 color(64, 51, 89);
        if (logoPos_.y() > -0.33f) {
            // Blends the colour as the logo nears the top: f is 0 at y = -0.33 and 1 at y = 0. At
            // y = -0.165 it is 0.5, so half of the purple (64, 51, 89.5) is mixed with half of the
            // paper's shade.
            float f = static_cast<float>(1.0 - logoPos_.y() / -0.33);
            paperLight /= 4.0f;
            color = uvec3(static_cast<unsigned int>((1.0f - f) * 128 * 0.5 + 255 * paperLight * f),
                          static_cast<unsigned int>((1.0f - f) * 102 * 0.5 + 255 * paperLight * f),
                          static_cast<unsigned int>((1.0f - f) * 179 * 0.5 + 200 * paperLight * f));
        }
        modelview_.push();
        // The y scale of 0 presses the logo into the table plane, which also leaves the modelview
        // without an inverse. No translation is needed, since the logo's x and z are 0 throughout
        // its spline.
        modelview_.scale(0.04f, 0.0f, 0.04f);
        orientLogo(modelview_, logoRot_);
        logo_.draw(modelview_, projection_, lightPositions_[0], VekkoLogo::LOGO_FLAT, color);
        modelview_.pop();
    }

    if (logoPos_.y() > 0.0f) {
        modelview_.push();
        modelview_.translate(lightPos_.x(), lightPos_.y(), lightPos_.z());
        // Projects the logo from the light onto y = 0, working relative to the light. Row 3 makes
        // w equal to -y, so the divide stretches each vertex until it lies lightPos_.y() below the
        // light. With the light at (0, 1.5, 0), a vertex at (0.2, 0.5, 0) is (0.2, -1, 0) relative
        // to it, becomes (0.3, -1.5, 0) and lands at (0.3, 0, 0). Vertices must be below the light
        // for w to be positive.
        mat4 shadow;
        shadow[0][0] = lightPos_.y();
        shadow[1][1] = lightPos_.y();
        shadow[2][2] = lightPos_.y();
        shadow[3][1] = -1.0f;
        shadow[3][3] = 0.0f;
        modelview_ *= shadow;
        vec3 back = logoPos_ - lightPos_;
        modelview_.translate(back.x(), back.y(), back.z());
        modelview_.scale(0.04f, 0.04f, 0.04f);
        orientLogo(modelview_, logoRot_);
        logo_.draw(modelview_, projection_, lightPositions_[0], VekkoLogo::LOGO_SHADOW, uvec3(0, 0, 0));
        modelview_.pop();
    }

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    modelview_.loadIdentity();
    modelview_.lookAt(viewFrom_.x(), viewFrom_.y(), viewFrom_.z(), viewTo_.x(), viewTo_.y(), viewTo_.z(), 0.0f, 1.0f,
                      0.0f);

    modelview_.push();
    modelview_.translate(lightPos_.x(), lightPos_.y(), lightPos_.z());
    modelview_.scale(0.1f, 0.1f, 0.1f);
    // Points the lamp's pole away from the logo, so that its closing disc faces the logo. The
    // angles are in tenths of a degree, cut to whole numbers and scaled back by 0.1. The turn by
    // -90 degrees about x acts first and takes the pole from z to y; pitch then tilts it toward x
    // and yaw swings it round to d. For d = (1, 1, 0), pitch is -45 degrees and yaw is 0.
    vec3 d = lightPos_ - logoPos_;
    double yaw = 0.0;
    if (d.x() != 0.0f) {
        yaw = -std::atan2(d.z(), d.x()) * 10.0 * 180.0 / kPi;
    }
    double pitch = -std::atan2(std::sqrt(d.x() * d.x() + d.z() * d.z()), d.y()) * 10.0 * 180.0 / kPi;
    modelview_.rotate(static_cast<float>(static_cast<int>(yaw) * 0.1), 0.0f, 1.0f, 0.0f);
    modelview_.rotate(static_cast<float>(static_cast<int>(pitch) * 0.1), 0.0f, 0.0f, 1.0f);
    modelview_.rotate(-90.0f, 1.0f, 0.0f, 0.0f);
    lamp_.draw(modelview_, projection_, lightPositions_);
    modelview_.pop();

    // Computed after the pop, so the lamp's own scale and turns stay out of it. With w = 0 the
    // view's translation has no effect either.
    lightPositions_[0] = modelview_.getCurrent() * lightPosition;

    // Up to -0.33 the flat logo stands alone; between there and 0 the solid one is drawn as well,
    // and above 0 it is joined by its shadow.
    if (logoPos_.y() > -0.33f) {
        modelview_.push();
        modelview_.translate(logoPos_.x(), logoPos_.y(), logoPos_.z());
        modelview_.scale(0.04f, 0.04f, 0.04f);
        orientLogo(modelview_, logoRot_);
        logo_.draw(modelview_, projection_, lightPositions_[0], VekkoLogo::LOGO_NORMAL, uvec3(0, 0, 0));
        modelview_.pop();
    }

    if (viewFrom_.y() < 0.0f) {
        table_.drawUnder(modelview_, projection_);
    }
}

SceneIdeas::SceneIdeas(Canvas& canvas) : Scene(canvas, "ideas"), priv_(nullptr)
{
    options_["speed"] = Scene::Option(
        "speed", "duration",
        "Time coefficient (1.0 is \"wall clock\" speed, <1.0 is slower, >1.0 is faster).  A special value of "
        "\"duration\" computes this as a function of the \"duration\" option");
}

SceneIdeas::~SceneIdeas()
{
    delete priv_;
}

bool SceneIdeas::load()
{
    running_ = false;
    return true;
}

void SceneIdeas::unload() {}

bool SceneIdeas::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    // A setup that follows another without a teardown must not leak the earlier object. If
    // initialize fails, the new object stays in priv_ until the next setup, teardown or the
    // destructor deletes it.
    delete priv_;
    priv_ = new SceneIdeasPrivate();
    priv_->initialize(options_);
    if (!priv_->valid()) {
        return false;
    }
    priv_->update_projection(canvas_.projection());
    start_running();
    return true;
}

void SceneIdeas::teardown()
{
    // The logo's and lamp's destructors delete GL objects, so the context has to be current here.
    // Clearing the pointer turns later updates and draws into no-ops for this object.
    delete priv_;
    priv_ = nullptr;
    Scene::teardown();
}

void SceneIdeas::update()
{
    Scene::update();
    if (priv_) {
        priv_->update_time();
        priv_->update_projection(canvas_.projection());
    }
}

void SceneIdeas::draw()
{
    if (priv_) {
        priv_->draw();
    }
}

Scene::ValidationResult SceneIdeas::validate()
{
    return Scene::ValidationUnknown;
}
