// Models and textures of the shading, texture, pulsar, refract and terrain
// scenes. The spots that the scenes' validation reads are flat: the cat's
// front is one plane of a fixed normal, the crate's middle one colour.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datagen.h"

namespace {

// The cat's front plane z = 1 + kCatSlopeX * x + kCatSlopeY * y: its normal
// (-0.455, 0.3, 0.8385) sets the lit colour under the shading scene's
// validation pixel.
#ifndef CAL_CAT_SLOPE_X
#define CAL_CAT_SLOPE_X 0.5426
#endif
#ifndef CAL_CAT_SLOPE_Y
// The build can replace either slope with a -D flag. The face stays flat for any pair, but its
// normal, (-slopeX, -slopeY, 1) scaled to unit length, moves with them. With these values the
// length is sqrt(0.5426^2 + 0.3578^2 + 1) = 1.1927, and 1 / 1.1927 gives the 0.8385 above.
#define CAL_CAT_SLOPE_Y -0.3578
#endif
// The crate's middle, before the texture scene's light (a third) scales it.
#ifndef CAL_CRATE_R
#define CAL_CRATE_R 132
#endif
#ifndef CAL_CRATE_G
#define CAL_CRATE_G 129
#endif
#ifndef CAL_CRATE_B
// Exact thirds of 132, 129 and 123 are 44, 43 and 41, so scaling them leaves no fraction to round.
#define CAL_CRATE_B 123
#endif

const double kPi = 3.141592653589793;

struct Vec3 {
    double x, y, z;
};

Vec3 sub(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector, as a triangle without area yields, comes back unchanged instead of being divided
// by zero.
Vec3 normalized(const Vec3& v)
{
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0 ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

struct Corner {
    Vec3 p;
    double u, v;
};

// Flat-shaded triangles; every corner gets its own v, vt and vn line with
// the same index, so either reading of OBJ indices gives the same mesh.
class ObjWriter {
public:
    // The cross product of the edges a-b and a-c points to the side from which a, b, c run
    // counter-clockwise, so the corner order decides which way the face looks: (0,0,0), (1,0,0),
    // (0,1,0) gives (0,0,1). All three corners store this same normal.
    void triangle(const Corner& a, const Corner& b, const Corner& c)
    {
        Vec3 n = normalized(cross(sub(b.p, a.p), sub(c.p, a.p)));
        for (const Corner* k : {&a, &b, &c}) {
            corners_.push_back(*k);
            normals_.push_back(n);
        }
    }
    // Corners counter-clockwise seen from outside.
    void quad(const Corner& a, const Corner& b, const Corner& c, const Corner& d)
    {
        // The split runs along a-c. Each half computes its own normal, so the quad shades as one
        // flat face only if its four corners lie in one plane.
        triangle(a, b, c);
        triangle(a, c, d);
    }
    bool write(const std::string& path, bool with_normals) const
    {
        // fopen creates no directories, so the target's directory must exist already.
        FILE* fp = fopen(path.c_str(), "w");
        if (!fp) {
            fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
            return false;
        }
        for (const Corner& c : corners_) fprintf(fp, "v %.6f %.6f %.6f\n", c.p.x, c.p.y, c.p.z);
        for (const Corner& c : corners_) fprintf(fp, "vt %.6f %.6f\n", c.u, c.v);
        if (with_normals) {
            for (const Vec3& n : normals_) fprintf(fp, "vn %.6f %.6f %.6f\n", n.x, n.y, n.z);
        }
        // OBJ indices count from 1, hence i + 1: the first triangle becomes "f 1/1/1 2/2/2 3/3/3".
        for (size_t i = 0; i + 2 < corners_.size(); i += 3) {
            if (with_normals) {
                fprintf(fp, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", i + 1, i + 1, i + 1, i + 2, i + 2, i + 2, i + 3,
                        i + 3, i + 3);
            } else {
                fprintf(fp, "f %zu/%zu %zu/%zu %zu/%zu\n", i + 1, i + 1, i + 2, i + 2, i + 3, i + 3);
            }
        }
        fclose(fp);
        return true;
    }

private:
    // Both vectors grow together in triangle(), three entries at a time, so entry i of one belongs
    // to entry i of the other and every three entries form a face.
    std::vector<Corner> corners_;
    std::vector<Vec3> normals_;
};

Corner at(double x, double y, double z, double u = 0, double v = 0)
{
    return Corner{Vec3{x, y, z}, u, v};
}

// A 2x2x2 cube, each face textured 0..1.
bool cube(const std::string& dir)
{
    // Faces go front (z = 1), back, right, left, top, bottom. Each starts at its lower left corner
    // as seen from outside, which keeps the normals outward and the texture upright on the four
    // sides.
    ObjWriter obj;
    obj.quad(at(-1, -1, 1, 0, 0), at(1, -1, 1, 1, 0), at(1, 1, 1, 1, 1), at(-1, 1, 1, 0, 1));
    obj.quad(at(1, -1, -1, 0, 0), at(-1, -1, -1, 1, 0), at(-1, 1, -1, 1, 1), at(1, 1, -1, 0, 1));
    obj.quad(at(1, -1, 1, 0, 0), at(1, -1, -1, 1, 0), at(1, 1, -1, 1, 1), at(1, 1, 1, 0, 1));
    obj.quad(at(-1, -1, -1, 0, 0), at(-1, -1, 1, 1, 0), at(-1, 1, 1, 1, 1), at(-1, 1, -1, 0, 1));
    obj.quad(at(-1, 1, 1, 0, 0), at(1, 1, 1, 1, 0), at(1, 1, -1, 1, 1), at(-1, 1, -1, 0, 1));
    obj.quad(at(-1, -1, -1, 0, 0), at(1, -1, -1, 1, 0), at(1, -1, 1, 1, 1), at(-1, -1, 1, 0, 1));
    return obj.write(dir + "/models/cube.obj", true);
}

// A sitting cat reduced to a block with a slanted face and two ears.
bool cat(const std::string& dir)
{
    const double w = 1.3;
    // Front depths at the corners run from about -0.06 (upper left) to 2.06 (lower right), all
    // ahead of the back plane at z = -1. Steeper slopes could push a corner through the back and
    // turn the block inside out.
    auto front = [](double x, double y) { return 1.0 + CAL_CAT_SLOPE_X * x + CAL_CAT_SLOPE_Y * y; };
    ObjWriter obj;
    Corner fll = at(-w, -1, front(-w, -1)), flr = at(w, -1, front(w, -1));
    Corner ful = at(-w, 1, front(-w, 1)), fur = at(w, 1, front(w, 1));
    Corner bll = at(-w, -1, -1), blr = at(w, -1, -1), bul = at(-w, 1, -1), bur = at(w, 1, -1);
    obj.quad(fll, flr, fur, ful);
    obj.quad(blr, bll, bul, bur);
    obj.quad(flr, blr, bur, fur);
    obj.quad(bll, fll, ful, bul);
    obj.quad(ful, fur, bur, bul);
    obj.quad(bll, blr, flr, fll);
    // Each ear is a four-sided pyramid standing on the top face y = 1, mirrored about x = 0. Its
    // base gets no triangles because it lies against the block. The bases end at z = -0.1, just
    // behind the front's rearmost top corner at about -0.06.
    for (double side : {-1.0, 1.0}) {
        double x0 = side < 0 ? -0.95 : 0.35, x1 = side < 0 ? -0.35 : 0.95;
        Corner a = at(x0, 1, -0.6), b = at(x1, 1, -0.6), c = at(x1, 1, -0.1), d = at(x0, 1, -0.1);
        Corner tip = at((x0 + x1) / 2, 1.6, -0.35);
        obj.triangle(d, c, tip);
        obj.triangle(c, b, tip);
        obj.triangle(b, a, tip);
        obj.triangle(a, d, tip);
    }
    return obj.write(dir + "/models/cat.obj", true);
}

// A lumpy body with two long ears, without normals (the loader computes
// them).
bool bunny(const std::string& dir)
{
    ObjWriter obj;
    // Appends an ellipsoid of 32 x 16 cells, two triangles each, centred on c with radii r. A
    // non-zero `lumps` swells and dents it three times around, so 0.08 varies the radius at the
    // equator between 0.92 and 1.08 of its nominal value.
    auto blob = [](double cx, double cy, double cz, double rx, double ry, double rz, double lumps, ObjWriter& o) {
        const int slices = 32, stacks = 16;
        auto point = [&](int i, int j) {
            // theta goes once around the y axis and phi climbs from -90 to 90 degrees. Slice 32
            // lands on slice 0 again but with u = 1 instead of 0, so the texture does not run
            // backwards across the last column.
            double theta = 2 * kPi * i / slices, phi = kPi * j / stacks - kPi / 2;
            double bump = 1.0 + lumps * std::sin(3 * theta) * std::cos(2 * phi);
            return at(cx + rx * bump * std::cos(phi) * std::cos(theta), cy + ry * bump * std::sin(phi),
                      cz + rz * bump * std::cos(phi) * std::sin(theta), double(i) / slices, double(j) / stacks);
        };
        for (int j = 0; j < stacks; j++) {
            for (int i = 0; i < slices; i++) {
                Corner a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
                // theta turns from +x towards +z, which is leftwards seen from outside, so a, c, b
                // is the counter-clockwise order here, not a, b, c.
                o.triangle(a, c, b);
                o.triangle(a, d, c);
            }
        }
    };
    // Body, head, then the two ears, which differ only in the sign of z. The blobs simply overlap;
    // their hidden inner parts stay in the mesh.
    blob(0, 0, 0, 1.0, 0.8, 0.8, 0.08, obj);
    blob(0.75, 0.55, 0, 0.45, 0.4, 0.4, 0.05, obj);
    blob(0.7, 1.2, 0.15, 0.1, 0.45, 0.08, 0.0, obj);
    blob(0.7, 1.2, -0.15, 0.1, 0.45, 0.08, 0.0, obj);
    return obj.write(dir + "/models/bunny.obj", false);
}

// RGB, with values clamped into bytes.
struct Rgb : Image {
    Rgb(unsigned int w, unsigned int h) : Image(w, h, 3) {}
    void set(unsigned int x, unsigned int y, double r, double g, double b)
    {
        // Inside the struct this name finds the inherited Image::at, not the free function that
        // builds a Corner. It checks no bounds, so x and y must lie within the image.
        uint8_t* p = at(x, y);
        p[0] = clamp(r);
        p[1] = clamp(g);
        p[2] = clamp(b);
    }
    static uint8_t clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }
};

// Deterministic value noise in [0, 1), tiling over `period` cells.
double hash(int x, int y)
{
    // Unsigned arithmetic wraps on overflow by definition, so the result is the same on every
    // platform; signed products here would be undefined.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeping 24 bits and dividing by 2^24 makes the largest result 16777215 / 16777216, so hash()
    // * 512 cut to an integer is at most 511.
    return ((h ^ (h >> 16)) & 0xffffff) / 16777216.0;
}

// Blends the hashes of the four lattice points around (x, y). Coordinates that differ by `period`
// give the same value.
double value_noise(double x, double y, int period)
{
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    // Smoothstep flattens the blend at both ends, so no crease shows along cell borders: 0.25
    // becomes 0.15625, while 0, 0.5 and 1 stay put.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    // The second modulo handles negative cells, as % keeps the sign in C++: with period 8, -1
    // becomes 7.
    auto h = [period](int a, int b) { return hash(((a % period) + period) % period, ((b % period) + period) % period); };
    double top = h(x0, y0) * (1 - fx) + h(x0 + 1, y0) * fx;
    double bottom = h(x0, y0 + 1) * (1 - fx) + h(x0 + 1, y0 + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// Sums four octaves, each twice as fine and half as strong as the last. The period must double
// with the coordinates, or the finer octaves would repeat at the wrong distance.
double fractal(double x, double y, int period)
{
    double sum = 0, amp = 0.5;
    for (int octave = 0; octave < 4; octave++) {
        sum += amp * value_noise(x, y, period);
        x *= 2;
        y *= 2;
        period *= 2;
        amp /= 2;
    }
    // The amplitudes 0.5 + 0.25 + 0.125 + 0.0625 add up to 0.9375; dividing by it stretches the
    // sum back to [0, 1).
    return sum / 0.9375;
}

// Planks around the border, a flat middle.
bool crate(const std::string& dir)
{
    Rgb image(512, 512);
    for (unsigned int y = 0; y < 512; y++) {
        for (unsigned int x = 0; x < 512; x++) {
            // Distance to the nearest border, 0 at the rim. From 96 on the pixel is in the flat
            // middle, which covers 96 to 415 on both axes.
            unsigned int edge = std::min(std::min(x, 511 - x), std::min(y, 511 - y));
            if (edge >= 96) {
                image.set(x, y, CAL_CRATE_R, CAL_CRATE_G, CAL_CRATE_B);
                continue;
            }
            // The border is two rings of 48 pixels, with grain stripes across x in the outer and
            // across y in the inner one. The first three pixels of each ring are darkened as a
            // seam.
            double grain = 0.75 + 0.25 * std::sin((edge < 48 ? x + y * 0.1 : y + x * 0.1) * 0.35);
            double seam = (edge % 48 < 3) ? 0.45 : 1.0;
            image.set(x, y, 170 * grain * seam, 120 * grain * seam, 60 * grain * seam);
        }
    }
    return write_png(dir + "/textures/crate-base.png", image);
}

bool starfield(const std::string& dir)
{
    Rgb image(512, 512);
    for (unsigned int y = 0; y < 512; y++) {
        for (unsigned int x = 0; x < 512; x++) {
            // 512 / 64 = 8 cells, equal to the period, so the haze meets itself at the image
            // edges. The terrain noise pairs 32 with 16 and 16 with 32 for the same reason.
            double haze = 30 * fractal(x / 64.0, y / 64.0, 8);
            image.set(x, y, haze * 0.6, haze * 0.5, haze);
        }
    }
    // Stars go on after the haze and replace its pixels. The second hash argument, 1 to 4,
    // separates the draws for column, row, brightness and blue tint.
    for (int i = 0; i < 900; i++) {
        unsigned int x = static_cast<unsigned int>(hash(i, 1) * 512), y = static_cast<unsigned int>(hash(i, 2) * 512);
        double level = 120 + 135 * hash(i, 3);
        image.set(x, y, level, level, level * (0.85 + 0.15 * hash(i, 4)));
    }
    return write_png(dir + "/textures/starfield1.png", image);
}

bool terrain_textures(const std::string& dir)
{
    Rgb grass(512, 512), grass_nm(512, 512), rock(512, 512);
    for (unsigned int y = 0; y < 512; y++) {
        for (unsigned int x = 0; x < 512; x++) {
            double g = fractal(x / 32.0, y / 32.0, 16);
            grass.set(x, y, 70 + 60 * g, 110 + 80 * g, 40 + 30 * g);
            // Normals from the slope of the same noise, packed into [0, 255].
            double gx = fractal((x + 1) / 32.0, y / 32.0, 16) - g;
            double gy = fractal(x / 32.0, (y + 1) / 32.0, 16) - g;
            // One pixel's height difference is small, so the factor 8 exaggerates the relief.
            // Level ground gives (0, 0, 1), stored as 128, 128, 255.
            Vec3 n = normalized(Vec3{-gx * 8, -gy * 8, 1});
            grass_nm.set(x, y, (n.x * 0.5 + 0.5) * 255, (n.y * 0.5 + 0.5) * 255, (n.z * 0.5 + 0.5) * 255);
            double r = fractal(x / 16.0, y / 16.0, 32);
            rock.set(x, y, 120 + 70 * r, 100 + 60 * r, 80 + 50 * r);
        }
    }
    return write_png(dir + "/textures/terrain-grasslight-512.png", grass) &&
           write_png(dir + "/textures/terrain-grasslight-512-nm.png", grass_nm) &&
           write_png(dir + "/textures/terrain-backgrounddetailed6.png", rock);
}

}  // namespace

bool effect_scene_data(const std::string& dir)
{
    // Stops at the first part that fails; files written before it stay on disk.
    return cube(dir) && cat(dir) && bunny(dir) && crate(dir) && starfield(dir) && terrain_textures(dir);
}
