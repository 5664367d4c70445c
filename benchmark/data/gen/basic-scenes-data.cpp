// Models and textures of the buffer, build, bump, effect2d and desktop
// scenes. The spots that the scenes' validation reads are flat patches of
// known value; the calibration constants below set them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"

namespace {

// Normal tilt (radians, from +z towards (1, 1, 0), where light comes from)
// of the surfaces under the centre pixel.
#ifndef CAL_HORSE_BODY_DROP
#define CAL_HORSE_BODY_DROP 0.257
#endif
#ifndef CAL_ASTEROID_LOW_TILT
// Because of the #ifndef, a definition given on the compiler's command line replaces this default;
// the same goes for the other constants in this block. The value reaches the mesh through
// asteroid_radius, which flattens the front of the sphere to this tilt.
#define CAL_ASTEROID_LOW_TILT 0.24
#endif
#ifndef CAL_ASTEROID_HIGH_TILT
#define CAL_ASTEROID_HIGH_TILT 0.35
#endif
#ifndef CAL_NORMAL_MAP_TILT
#define CAL_NORMAL_MAP_TILT 0.38
#endif
// The tangent-space map's patch in two components: its bytes step coarsely.
#ifndef CAL_TANGENT_MAP_TILT_X
#define CAL_TANGENT_MAP_TILT_X 0.09
#endif
#ifndef CAL_TANGENT_MAP_TILT_Y
#define CAL_TANGENT_MAP_TILT_Y 0.105
#endif
// Height-map ramp under the centre, in grey levels per texel.
#ifndef CAL_HEIGHT_RAMP_X
#define CAL_HEIGHT_RAMP_X -1
#endif
#ifndef CAL_HEIGHT_RAMP_Y
#define CAL_HEIGHT_RAMP_Y -2
#endif

// Desktop: window contents and shadow colours over the flat background
// patch that window 0 covers.
#ifndef CAL_WINDOW_R
#define CAL_WINDOW_R 198
#endif
#ifndef CAL_WINDOW_G
#define CAL_WINDOW_G 220
#endif
#ifndef CAL_WINDOW_B
#define CAL_WINDOW_B 120
#endif
#ifndef CAL_WINDOW_A
// 204 / 255 is an opacity of 0.8, used for the window body but not for its frame or title bar.
#define CAL_WINDOW_A 204
#endif
#ifndef CAL_SHADOW_R
#define CAL_SHADOW_R 12
#endif
#ifndef CAL_SHADOW_G
#define CAL_SHADOW_G 17
#endif
#ifndef CAL_SHADOW_B
#define CAL_SHADOW_B 0
#endif
#ifndef CAL_SHADOW_A
#define CAL_SHADOW_A 234
#endif

const double kPi = 3.141592653589793;

struct Rgba {
    uint8_t r, g, b, a;
};

// Rows top first.
struct Picture {
    // A new picture is opaque black, so painters that write each pixel need not clear it first.
    Picture(unsigned int w, unsigned int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, Rgba{0, 0, 0, 255})
    {
    }
    // There is no bounds check: x must stay below width and y below height.
    Rgba& at(unsigned int x, unsigned int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    // Bottom-up row index, as GL and the scenes count.
    Rgba& at_gl(unsigned int x, unsigned int y) { return at(x, height - 1 - y); }
    unsigned int width;
    unsigned int height;
    std::vector<Rgba> pixels;
};

// The picture as bytes of `channels` (3 or 4) a pixel.
Image to_image(const Picture& picture, unsigned int channels)
{
    // The loop below writes width * height * channels bytes without a gap, rows in the picture's
    // own top-first order.
    Image image(picture.width, picture.height, channels);
    uint8_t* out = image.pixels.data();
    for (const Rgba& p : picture.pixels) {
        *out++ = p.r;
        *out++ = p.g;
        *out++ = p.b;
        if (channels == 4) *out++ = p.a;
    }
    return image;
}

bool save_png(const std::string& path, const Picture& picture, bool alpha)
{
    return write_png(path, to_image(picture, alpha ? 4 : 3));
}

uint8_t to_byte(double v)
{
    if (v < 0.0) v = 0.0;
    if (v > 1.0) v = 1.0;
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

// Smooth deterministic bumps over the sphere.
double surface_noise(double lon, double lat)
{
    // The weights add up to 1, so the result stays within -1 and 1. lon is multiplied by whole
    // numbers only, which makes the value at -pi meet the value at pi without a step at the seam.
    return 0.45 * std::sin(3.0 * lon + 1.3) * std::cos(2.0 * lat) + 0.3 * std::sin(7.0 * lon - 2.0 * lat) +
           0.25 * std::cos(5.0 * lat + 4.0 * lon + 0.7);
}

struct Vec3 {
    double x, y, z;
};

// A unit vector: sqrt(0.5) shares the sideways part equally between x and y. A tilt of 0 gives +z.
Vec3 tilted(double tilt)
{
    return Vec3{std::sin(tilt) * std::sqrt(0.5), std::sin(tilt) * std::sqrt(0.5), std::cos(tilt)};
}

// Longitude 0 and latitude 0 give +z, longitude grows towards +x and latitude towards +y. The
// asteroid mesh and its normal maps both use this function, which is what keeps texels and
// vertices aligned.
Vec3 sphere_dir(double lon, double lat)
{
    return Vec3{std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
}

// ---- OBJ horse ----------------------------------------------------------

struct ObjWriter {
    // v and n grow in step, so a single index names both a position and its normal.
    std::vector<Vec3> v;
    std::vector<Vec3> n;
    std::vector<std::string> faces;
    void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 na, Vec3 nb, Vec3 nc, Vec3 nd)
    {
        // OBJ indices count from 1. The first quad uses 1 to 4, written as the triangles 1 2 3 and
        // 1 3 4, and the next quad starts at 5. Corners are never shared between quads.
        size_t base = v.size() + 1;
        v.insert(v.end(), {a, b, c, d});
        n.insert(n.end(), {na, nb, nc, nd});
        char buf[128];
        snprintf(buf, sizeof(buf), "f %zu//%zu %zu//%zu %zu//%zu", base, base, base + 1, base + 1, base + 2,
                 base + 2);
        faces.push_back(buf);
        snprintf(buf, sizeof(buf), "f %zu//%zu %zu//%zu %zu//%zu", base, base, base + 2, base + 2, base + 3,
                 base + 3);
        faces.push_back(buf);
    }
    void flat_quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) { quad(a, b, c, d, normal, normal, normal, normal); }
    // Axis-aligned box, faces counter-clockwise seen from outside.
    void box(Vec3 lo, Vec3 hi)
    {
        Vec3 p[8];
        // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for z. p[5] is binary
        // 101, so high x, low y and high z.
        for (int i = 0; i < 8; i++) {
            p[i] = Vec3{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
        }
        // The normal is passed by hand and not derived from the corners, so the corner order and
        // the normal have to be changed together.
        flat_quad(p[4], p[5], p[7], p[6], Vec3{0, 0, 1});
        flat_quad(p[1], p[0], p[2], p[3], Vec3{0, 0, -1});
        flat_quad(p[5], p[1], p[3], p[7], Vec3{1, 0, 0});
        flat_quad(p[0], p[4], p[6], p[2], Vec3{-1, 0, 0});
        flat_quad(p[6], p[7], p[3], p[2], Vec3{0, 1, 0});
        flat_quad(p[0], p[1], p[5], p[4], Vec3{0, -1, 0});
    }
    // Cylinder along x with smooth normals and flat end caps.
    void barrel(double x0, double x1, double yc, double radius, int segments)
    {
        for (int i = 0; i < segments; i++) {
            double a0 = 2.0 * kPi * i / segments;
            double a1 = 2.0 * kPi * (i + 1) / segments;
            Vec3 n0{0, std::sin(a0), std::cos(a0)};
            Vec3 n1{0, std::sin(a1), std::cos(a1)};
            Vec3 q0{x0, yc + radius * n0.y, radius * n0.z};
            Vec3 q1{x1, yc + radius * n0.y, radius * n0.z};
            Vec3 q2{x1, yc + radius * n1.y, radius * n1.z};
            Vec3 q3{x0, yc + radius * n1.y, radius * n1.z};
            // Each edge carries its own radial normal. Neighbouring quads repeat the same normal
            // at their common edge, so the shading is smooth although they share no vertices.
            quad(q0, q1, q2, q3, n0, n0, n1, n1);
            Vec3 c0{x0, yc, 0}, c1{x1, yc, 0};
            // The centre is given twice to make a cap wedge out of a quad: the first triangle has
            // no area and the second one is the wedge. The two caps list their rim points in
            // opposite order, so that both face outwards.
            flat_quad(c1, c1, q2, q1, Vec3{1, 0, 0});
            flat_quad(c0, c0, q0, q3, Vec3{-1, 0, 0});
        }
    }
    bool save(const std::string& path) const
    {
        FILE* fp = fopen(path.c_str(), "w");
        if (!fp) {
            fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
            return false;
        }
        fprintf(fp, "# generated\n");
        for (const Vec3& p : v) fprintf(fp, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
        for (const Vec3& p : n) fprintf(fp, "vn %.6f %.6f %.6f\n", p.x, p.y, p.z);
        for (const std::string& f : faces) fprintf(fp, "%s\n", f.c_str());
        // Output is buffered, so a full disk may show up only when fclose flushes the rest; its
        // result decides whether the file counts as written.
        return fclose(fp) == 0;
    }
};

// Small stand-ins for the models that are stored turned: buddha and dragon
// with z up (the scenes turn them -90 degrees about x), armadillo facing
// away (turned 180 degrees about y).
bool turned_models(const std::string& dir)
{
    // Turning by -90 degrees about x takes (x, y, z) to (x, z, -y), so the top of the head at z =
    // 1.45 ends up at height 1.45.
    ObjWriter buddha;
    buddha.box(Vec3{-0.6, -0.4, 0.0}, Vec3{0.6, 0.4, 0.35});   // crossed legs
    buddha.box(Vec3{-0.35, -0.25, 0.35}, Vec3{0.35, 0.25, 1.1});  // body
    buddha.box(Vec3{-0.18, -0.18, 1.1}, Vec3{0.18, 0.18, 1.45});  // head
    ObjWriter dragon;
    dragon.box(Vec3{-1.0, -0.25, 0.3}, Vec3{0.6, 0.25, 0.7});   // body
    dragon.box(Vec3{0.5, -0.12, 0.6}, Vec3{0.75, 0.12, 1.2});   // neck
    dragon.box(Vec3{0.6, -0.15, 1.15}, Vec3{1.1, 0.15, 1.4});   // head
    dragon.box(Vec3{-1.6, -0.08, 0.35}, Vec3{-1.0, 0.08, 0.5}); // tail
    for (double x : {-0.7, 0.3}) {
        // The legs end at z = 0.3, exactly where the body box begins.
        for (double y : {-0.2, 0.12}) dragon.box(Vec3{x, y, 0.0}, Vec3{x + 0.15, y + 0.08, 0.3});
    }
    ObjWriter armadillo;
    armadillo.barrel(-0.8, 0.8, 0.5, 0.4, 24);
    armadillo.box(Vec3{-1.2, 0.45, -0.15}, Vec3{-0.8, 0.75, 0.15});  // head, towards -x
    for (double x : {-0.5, 0.5}) {
        // The barrel's underside curves upwards away from the middle: at z = 0.25 it lies at 0.5 -
        // sqrt(0.16 - 0.0625), about 0.19. Legs of height 0.2 therefore reach into the body even
        // at their outer edge.
        for (double z : {-0.25, 0.15}) armadillo.box(Vec3{x, 0.0, z}, Vec3{x + 0.12, 0.2, z + 0.1});
    }
    return buddha.save(dir + "/models/buddha.obj") && dragon.save(dir + "/models/dragon.obj") &&
           armadillo.save(dir + "/models/armadillo.obj");
}

bool horse(const std::string& dir)
{
    // The box centre lies CAL_HORSE_BODY_DROP above the body's axis, so
    // the centre ray meets the body where its normal leans up to the light.
    const double top = 2.6;
    // 1.3 - 0.257 puts the axis at 1.043. A ray along z at the box centre, height 1.3, then meets
    // the barrel 0.257 above its axis, where the normal leans up by asin(0.257 / 0.45), about 35
    // degrees.
    const double yc = top / 2.0 - CAL_HORSE_BODY_DROP;
    const double radius = 0.45;
    ObjWriter obj;
    obj.barrel(-1.0, 1.0, yc, radius, 96);
    // At 0.818 the leg tops lie inside the barrel, whose surface at the legs' outer edge, z =
    // 0.31, is at about 0.72, so no gap shows.
    double leg_top = yc - radius * 0.5;
    for (double lx : {-0.75, 0.75}) {
        for (double lz : {-0.22, 0.22}) {
            obj.box(Vec3{lx - 0.09, 0.0, lz - 0.09}, Vec3{lx + 0.09, leg_top, lz + 0.09});
        }
    }
    obj.box(Vec3{0.75, yc, -0.15}, Vec3{1.1, top - 0.3, 0.15});  // neck
    obj.box(Vec3{0.85, top - 0.45, -0.16}, Vec3{1.6, top - 0.1, 0.16});  // head
    // The ears end exactly at top and the legs start at 0, which fixes the box centre at 1.3. A
    // part reaching beyond either would shift it and with it the spot under the centre ray.
    obj.box(Vec3{0.95, top - 0.1, -0.1}, Vec3{1.05, top, -0.02});  // ears
    obj.box(Vec3{0.95, top - 0.1, 0.02}, Vec3{1.05, top, 0.1});
    obj.box(Vec3{-1.3, yc - 0.5, -0.05}, Vec3{-0.98, yc + 0.2, 0.05});  // tail
    return obj.save(dir + "/models/horse.obj");
}

// ---- 3DS asteroids ------------------------------------------------------

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first, so 0x1234 is written as 34 12. Bits above the lowest 16 are dropped, so
    // counts and indices must not exceed 65535.
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putf(std::vector<uint8_t>& out, float f)
{
    uint32_t u;
    // Copies the bit pattern; reading the float through an integer pointer would break the
    // aliasing rules.
    memcpy(&u, &f, 4);
    put32(out, u);
}

// Three indices and the flags word.
void put_face(std::vector<uint8_t>& out, uint32_t a, uint32_t b, uint32_t c)
{
    put16(out, a);
    put16(out, b);
    put16(out, c);
    put16(out, 0);
}

std::vector<uint8_t> chunk(uint16_t id, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out;
    put16(out, id);
    // The stored length includes the 6 header bytes of id and length, so a 10-byte body is
    // recorded as 16. Since the length comes before the body, nested chunks have to be built from
    // the inside out.
    put32(out, static_cast<uint32_t>(body.size() + 6));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Front patch: everything within inner radians of +z lies on the plane
// through (0, 0, 1) whose normal is tilted(tilt).
double asteroid_radius(double lon, double lat, double tilt)
{
    Vec3 d = sphere_dir(lon, lat);
    double r = 1.0 + 0.06 * surface_noise(lon, lat);
    // Rounding can push d.z slightly past 1, where acos would return NaN.
    double angle = std::acos(std::max(-1.0, std::min(1.0, d.z)));
    const double inner = 0.45;
    const double outer = 0.75;
    // Returning early also keeps the plane formula below away from directions nearly parallel to
    // the plane, where its divisor would approach zero.
    if (angle >= outer) {
        return r;
    }
    Vec3 n = tilted(tilt);
    // Distance along d to the plane: a point r * d lies on it when its dot product with n equals
    // that of (0, 0, 1), which is n.z. Straight ahead, d = +z, this gives exactly 1.
    double plane = n.z / (n.x * d.x + n.y * d.y + n.z * d.z);
    double w = angle <= inner ? 1.0 : (outer - angle) / (outer - inner);
    // Smooths the blend so that it starts and ends without a crease. At angle 0.675 the linear
    // weight 0.25 becomes 0.0625 * 2.5 = 0.156.
    w = w * w * (3.0 - 2.0 * w);
    return r * (1.0 - w) + plane * w;
}

bool asteroid(const std::string& path, int nlon, int nlat, double tilt)
{
    std::vector<uint8_t> verts, faces, mapping;
    // The extra column repeats the seam: its positions match those of the first column, but its
    // texture coordinate is 1 where the other has 0. Sharing those vertices would squeeze the
    // whole texture into the last strip.
    uint32_t count = static_cast<uint32_t>((nlon + 1) * (nlat + 1));
    put16(verts, count);
    // Positions and texture coordinates are matched by order alone, so both lists carry the same
    // count and are filled in the same loop.
    put16(mapping, count);
    for (int j = 0; j <= nlat; j++) {
        double lat = -kPi / 2 + kPi * j / nlat;
        for (int i = 0; i <= nlon; i++) {
            double lon = -kPi + 2.0 * kPi * i / nlon;
            Vec3 d = sphere_dir(lon, lat);
            double r = asteroid_radius(lon, lat, tilt);
            putf(verts, static_cast<float>(d.x * r));
            putf(verts, static_cast<float>(d.y * r));
            putf(verts, static_cast<float>(d.z * r));
            putf(mapping, static_cast<float>(static_cast<double>(i) / nlon));
            putf(mapping, static_cast<float>(static_cast<double>(j) / nlat));
        }
    }
    uint32_t nfaces = static_cast<uint32_t>(nlon * nlat * 2);
    put16(faces, nfaces);
    for (int j = 0; j < nlat; j++) {
        for (int i = 0; i < nlon; i++) {
            // a and b are neighbours along a row, c and d the vertices above them, one row of nlon
            // + 1 further on. The triangles a b d and a d c both run counter-clockwise seen from
            // outside.
            uint32_t a = j * (nlon + 1) + i;
            uint32_t b = a + 1;
            uint32_t c = a + nlon + 1;
            uint32_t d = c + 1;
            put_face(faces, a, b, d);
            put_face(faces, a, d, c);
        }
    }
    std::vector<uint8_t> trimesh = chunk(0x4110, verts);
    std::vector<uint8_t> f = chunk(0x4120, faces);
    std::vector<uint8_t> m = chunk(0x4140, mapping);
    trimesh.insert(trimesh.end(), f.begin(), f.end());
    trimesh.insert(trimesh.end(), m.begin(), m.end());
    // The name's closing zero is part of the format: the mesh chunk follows directly after it.
    std::vector<uint8_t> object{'a', 's', 't', 'e', 'r', 'o', 'i', 'd', 0};
    std::vector<uint8_t> t = chunk(0x4100, trimesh);
    object.insert(object.end(), t.begin(), t.end());
    std::vector<uint8_t> file = chunk(0x4d4d, chunk(0x3d3d, chunk(0x4000, object)));

    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    // The write result is kept until after fclose, so that the file is closed on a short write as
    // well.
    bool ok = fwrite(file.data(), 1, file.size(), fp) == file.size();
    return fclose(fp) == 0 && ok;
}

bool asteroids(const std::string& dir)
{
    // 33 * 17 = 561 vertices here, and 161 * 81 = 13041 vertices with 25600 faces for the high
    // model. A finer grid has to stay within the format's 16-bit counts.
    return asteroid(dir + "/models/asteroid-low.3ds", 32, 16, CAL_ASTEROID_LOW_TILT) &&
           asteroid(dir + "/models/asteroid-high.3ds", 160, 80, CAL_ASTEROID_HIGH_TILT);
}

// Texture distance (in texels) of (x, y) from the centre of the front.
bool in_front_patch(unsigned int x, unsigned int y, unsigned int size, unsigned int half)
{
    // The casts come before the subtraction because unsigned values would wrap round for texels
    // left of the centre. The patch is a square and leaves out its upper end: size 512 and half 24
    // cover texels 232 to 279.
    int dx = static_cast<int>(x) - static_cast<int>(size / 2);
    int dy = static_cast<int>(y) - static_cast<int>(size / 2);
    return dx >= -static_cast<int>(half) && dx < static_cast<int>(half) && dy >= -static_cast<int>(half) &&
           dy < static_cast<int>(half);
}

bool bump_maps(const std::string& dir)
{
    const unsigned int size = 512;
    Picture model_space(size, size);
    Picture tangent_space(size, size);
    for (unsigned int y = 0; y < size; y++) {
        for (unsigned int x = 0; x < size; x++) {
            double u = (x + 0.5) / size;
            double v = (y + 0.5) / size;
            // The same relation between texture coordinate and direction as in asteroid(), so the
            // middle of the map falls on +z.
            double lon = -kPi + 2.0 * kPi * u;
            double lat = -kPi / 2 + kPi * v;
            // Small ripples on top of the radial normal.
            double ru = 0.25 * std::sin(40.0 * u + 6.0 * std::sin(9.0 * v));
            double rv = 0.25 * std::cos(33.0 * v + 5.0 * std::sin(7.0 * u));
            Vec3 d = sphere_dir(lon, lat);
            // east and north are the unit directions of growing longitude and latitude. The
            // model-space normal leans along them by ru and rv, while the tangent-space one stores
            // the same two amounts directly in x and y.
            Vec3 east{std::cos(lon), 0.0, -std::sin(lon)};
            Vec3 north{-std::sin(lat) * std::sin(lon), std::cos(lat), -std::sin(lat) * std::cos(lon)};
            Vec3 n{d.x + ru * east.x + rv * north.x, d.y + ru * east.y + rv * north.y,
                   d.z + ru * east.z + rv * north.z};
            Vec3 t{ru, rv, 1.0};
            // A half width of 24 texels spans about 0.29 in longitude and 0.15 in latitude, so the
            // patch stays inside the 0.45 radians that asteroid_radius keeps flat.
            if (in_front_patch(x, y, size, 24)) {
                n = tilted(CAL_NORMAL_MAP_TILT);
                // After scaling to unit length and rounding, 0.09 gives red 136 and 0.105 gives
                // green 137, one byte step apart.
                t = Vec3{std::sin(CAL_TANGENT_MAP_TILT_X) * std::sqrt(0.5),
                         std::sin(CAL_TANGENT_MAP_TILT_Y) * std::sqrt(0.5), 1.0};
            }
            // Unit length keeps each component within -1 and 1, which the lines below map to 0 to
            // 255; a component of 0 becomes 128.
            double ln = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            double lt = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
            model_space.at_gl(x, y) = Rgba{to_byte(n.x / ln * 0.5 + 0.5), to_byte(n.y / ln * 0.5 + 0.5),
                                           to_byte(n.z / ln * 0.5 + 0.5), 255};
            tangent_space.at_gl(x, y) = Rgba{to_byte(t.x / lt * 0.5 + 0.5), to_byte(t.y / lt * 0.5 + 0.5),
                                             to_byte(t.z / lt * 0.5 + 0.5), 255};
        }
    }

    // The height map matches the shader's step of 1/1024.
    const unsigned int hsize = 1024;
    Picture height(hsize, hsize);
    for (unsigned int y = 0; y < hsize; y++) {
        for (unsigned int x = 0; x < hsize; x++) {
            double u = (x + 0.5) / hsize;
            double v = (y + 0.5) / hsize;
            // The waves add at most 0.3 either way, so h stays between 0.2 and 0.8 and to_byte has
            // nothing to clamp.
            double h = 0.5 + 0.2 * std::sin(60.0 * u) * std::cos(45.0 * v) + 0.1 * std::sin(130.0 * (u + v));
            uint8_t level = to_byte(h);
            if (in_front_patch(x, y, hsize, 12)) {
                int dx = static_cast<int>(x) - static_cast<int>(hsize / 2);
                int dy = static_cast<int>(y) - static_cast<int>(hsize / 2);
                // This cast does not clamp, so the ramp must stay within a byte over the whole
                // patch. With -1 and -2 it runs from 128 + 12 + 24 = 164 in the lower left corner
                // down to 128 - 11 - 22 = 95.
                level = static_cast<uint8_t>(128 + CAL_HEIGHT_RAMP_X * dx + CAL_HEIGHT_RAMP_Y * dy);
            }
            height.at_gl(x, y) = Rgba{level, level, level, 255};
        }
    }
    return save_png(dir + "/textures/asteroid-normal-map.png", model_space, false) &&
           save_png(dir + "/textures/asteroid-normal-map-tangent.png", tangent_space, false) &&
           save_png(dir + "/textures/asteroid-height-map.png", height, false);
}


// ---- effect2d and desktop images ----------------------------------------

// 800x600 backdrop: soft colour fields and rings, with two flat patches.
// Around texel (452, 237) (counted from the bottom) the centre, its four
// neighbours and the rest of a 5x3 block are chosen so that the Laplacian
// gives (23, 12, 47) and the 5x3 mean (199, 225, 141); around (512, 209)
// the desktop's window 0 sees a flat (100, 140, 60).
bool effect_2d(const std::string& dir)
{
    Picture picture(800, 600);
    for (unsigned int y = 0; y < 600; y++) {
        for (unsigned int x = 0; x < 800; x++) {
            double u = x / 800.0;
            double v = y / 600.0;
            double ring = 0.5 + 0.5 * std::sin(std::hypot(x - 300.0, y - 330.0) / 9.0);
            double r = 0.35 + 0.4 * u * ring;
            double g = 0.3 + 0.5 * v * (1.0 - 0.4 * ring);
            double b = 0.55 + 0.35 * std::sin(5.0 * u + 3.0 * v);
            picture.at_gl(x, y) = Rgba{to_byte(r), to_byte(g), to_byte(b), 255};
        }
    }
    // A 17 by 13 block of one colour is laid down first; the centre texel and its neighbours are
    // then painted over it, so the order of these steps matters.
    for (int dy = -6; dy <= 6; dy++) {
        for (int dx = -8; dx <= 8; dx++) {
            picture.at_gl(452 + dx, 237 + dy) = Rgba{199, 230, 130, 255};
        }
    }
    picture.at_gl(452, 237) = Rgba{180, 205, 125, 255};
    static const int kNeighbours[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& d : kNeighbours) {
        // The neighbours exceed the centre by 203 - 180 = 23, 217 - 205 = 12 and 172 - 125 = 47.
        // For the mean in red, ten block texels, four neighbours and the centre give (1990 + 812 +
        // 180) / 15 = 198.8, so 199.
        picture.at_gl(452 + d[0], 237 + d[1]) = Rgba{203, 217, 172, 255};
    }
    // Covers x 496 to 528 and y 193 to 225, clear of the first patch, which spans x 444 to 460 and
    // y 231 to 243.
    for (int dy = -16; dy <= 16; dy++) {
        for (int dx = -16; dx <= 16; dx++) {
            picture.at_gl(512 + dx, 209 + dy) = Rgba{100, 140, 60, 255};
        }
    }
    return save_png(dir + "/textures/effect-2d.png", picture, false);
}

// Translucent window body with an opaque frame and title bar.
bool desktop_window(const std::string& dir)
{
    const unsigned int size = 256;
    Picture picture(size, size);
    for (unsigned int y = 0; y < size; y++) {
        for (unsigned int x = 0; x < size; x++) {
            Rgba body{CAL_WINDOW_R, CAL_WINDOW_G, CAL_WINDOW_B, CAL_WINDOW_A};
            // Tested before the title bar, so the frame also runs round it. The bar keeps rows 230
            // to 252, counted from the bottom, and the top three rows belong to the frame.
            if (x < 3 || y < 3 || x >= size - 3 || y >= size - 3) {
                body = Rgba{40, 40, 48, 255};
            } else if (y >= size - 26) {
                body = Rgba{70, 90, 160, 255};
            }
            picture.at_gl(x, y) = body;
        }
    }
    return save_png(dir + "/textures/desktop-window.png", picture, true);
}

// Shadow strip: rows from the bottom fade in up to the middle, then stay
// at full strength next to the window (the top row).
bool desktop_shadow(const std::string& dir)
{
    Picture strip(32, 32);
    Picture corner(32, 32);
    for (unsigned int y = 0; y < 32; y++) {
        // Taken at the texel's middle: row 0 gives 0.03 and an alpha of 7, row 15 gives 0.97 and
        // 227, and from row 16 on it is the full 234.
        double fade = std::min(1.0, (y + 0.5) / 16.0);
        for (unsigned int x = 0; x < 32; x++) {
            strip.at_gl(x, y) = Rgba{CAL_SHADOW_R, CAL_SHADOW_G, CAL_SHADOW_B,
                                     static_cast<uint8_t>(std::lround(CAL_SHADOW_A * fade))};
            // The corner fades with the distance from its upper-left
            // texel, where it meets the window.
            double d = std::hypot(x + 0.5, 32.0 - (y + 0.5)) / 32.0;
            // Full strength up to half the tile's width, then falling to nothing at its whole
            // width. Along the left column this nearly equals the strip's fade, (y + 0.5) / 16, so
            // strip and corner join without a visible step.
            double cfade = std::max(0.0, std::min(1.0, 2.0 * (1.0 - d)));
            corner.at_gl(x, y) = Rgba{CAL_SHADOW_R, CAL_SHADOW_G, CAL_SHADOW_B,
                                      static_cast<uint8_t>(std::lround(CAL_SHADOW_A * cfade))};
        }
    }
    return save_png(dir + "/textures/desktop-shadow.png", strip, true) &&
           save_png(dir + "/textures/desktop-shadow-corner.png", corner, true);
}

// ---- jellyfish --------------------------------------------------------------

bool save_jpeg(const std::string& path, const Picture& picture)
{
    // JPEG has no alpha channel, so three channels are passed on.
    return write_jpeg(path, to_image(picture, 3), 90);
}

// Bell of rings and eight trailing ribbons; every vertex has a position,
// normal, colour (red: how freely it sways) and texture coordinate.
bool jellyfish_model(const std::string& dir)
{
    struct V {
        Vec3 p, n, c, t;
    };
    std::vector<V> verts;
    std::vector<unsigned int> index;
    const int lon = 40;
    const int rings = 14;
    for (int j = 0; j <= rings; j++) {
        // Runs from the crown at 0 to 0.47 pi, just short of the sphere's equator.
        double a = (kPi * 0.47) * j / rings;
        // The last column repeats the first with texture coordinate 1 in place of 0, so the
        // texture closes at the seam.
        for (int i = 0; i <= lon; i++) {
            double phi = 2.0 * kPi * i / lon;
            Vec3 n{std::sin(a) * std::cos(phi), std::cos(a), std::sin(a) * std::sin(phi)};
            // Widens the bell towards its rim, by 15 percent at the last ring.
            double flare = 1.0 + 0.15 * j / rings;
            // Red is 0 on the whole bell, while on the ribbons it equals t and grows from 0 at the
            // root to 1 at the tip.
            verts.push_back(V{Vec3{n.x * 2.0 * flare, n.y * 1.6, n.z * 2.0 * flare}, n, Vec3{0.0, 0.3, 0.8},
                              Vec3{static_cast<double>(i) / lon, 1.0 - static_cast<double>(j) / rings, 0.0}});
        }
    }
    for (int j = 0; j < rings; j++) {
        for (int i = 0; i < lon; i++) {
            unsigned int a = j * (lon + 1) + i, b = a + 1, c = a + lon + 1, d = c + 1;
            index.insert(index.end(), {a, c, b, b, c, d});
        }
    }
    const int segments = 24;
    for (int k = 0; k < 8; k++) {
        double phi = 2.0 * kPi * k / 8 + 0.2;
        Vec3 dir{std::cos(phi), 0.0, std::sin(phi)};
        // dir turned a quarter about the vertical axis, so a ribbon's width runs along the rim and
        // its flat side faces outwards.
        Vec3 side{-dir.z, 0.0, dir.x};
        // Taken before this ribbon adds vertices, because its indices count from here. The bell
        // fills 15 * 41 = 615 vertices and each ribbon adds 50.
        unsigned int base = static_cast<unsigned int>(verts.size());
        for (int s = 0; s <= segments; s++) {
            double t = static_cast<double>(s) / segments;
            // From root to tip a ribbon draws in from radius 1.6 to 1.1, sinks from 0.2 to -4.8
            // and narrows from 0.18 to 0.036 in half width.
            double r = 1.6 - 0.5 * t;
            double y = 0.2 - 5.0 * t;
            double w = 0.18 * (1.0 - 0.8 * t);
            Vec3 center{dir.x * r, y, dir.z * r};
            // e takes the values -1 and 1, one vertex for each edge. The index loop below relies
            // on these pairs: a and a + 1 are one cross-section, a + 2 and a + 3 the next.
            for (int e = -1; e <= 1; e += 2) {
                verts.push_back(V{Vec3{center.x + side.x * w * e, center.y, center.z + side.z * w * e}, dir,
                                  Vec3{t, 0.5, 0.9}, Vec3{e < 0 ? 0.0 : 1.0, 1.0 - t, 0.0}});
            }
        }
        for (int s = 0; s < segments; s++) {
            unsigned int a = base + 2 * s;
            index.insert(index.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
        }
    }
    std::string path = dir + "/models/jellyfish.jobj";
    FILE* fp = fopen(path.c_str(), "w");
    if (!fp) {
        fprintf(stderr, "datagen: cannot write %s\n", path.c_str());
        return false;
    }
    // Four separate lists in the same vertex order, so one index serves position, normal, colour
    // and texture coordinate. Unlike in the OBJ files, the indices here count from 0.
    for (const V& v : verts) fprintf(fp, "v %.5f %.5f %.5f\n", v.p.x, v.p.y, v.p.z);
    for (const V& v : verts) fprintf(fp, "vn %.5f %.5f %.5f\n", v.n.x, v.n.y, v.n.z);
    for (const V& v : verts) fprintf(fp, "vc %.5f %.5f %.5f\n", v.c.x, v.c.y, v.c.z);
    for (const V& v : verts) fprintf(fp, "vt %.5f %.5f %.5f\n", v.t.x, v.t.y, v.t.z);
    for (unsigned int i : index) fprintf(fp, "i %u\n", i);
    return fclose(fp) == 0;
}

// Base skin and 32 frames of drifting caustic lines, all JPEG.
bool jellyfish_textures(const std::string& dir)
{
    Picture skin(256, 256);
    for (unsigned int y = 0; y < 256; y++) {
        for (unsigned int x = 0; x < 256; x++) {
            double u = x / 256.0, v = y / 256.0;
            double stripe = 0.5 + 0.5 * std::sin(u * 2.0 * kPi * 8.0);
            skin.at(x, y) = Rgba{to_byte(0.55 + 0.3 * stripe * v), to_byte(0.45 + 0.2 * v), to_byte(0.8), 255};
        }
    }
    if (!save_jpeg(dir + "/textures/jellyfish256.jpg", skin)) return false;
    for (int k = 1; k <= 32; k++) {
        Picture frame(128, 128);
        // Frame 1 has phase 0 and frame 32 is 31/32 of a turn on, so going from the last frame
        // back to the first is a step like any other.
        double phase = 2.0 * kPi * (k - 1) / 32.0;
        for (unsigned int y = 0; y < 128; y++) {
            for (unsigned int x = 0; x < 128; x++) {
                // One full turn across the picture. c uses whole multiples of u and v only, so the
                // frames tile without a seam in both directions.
                double u = 2.0 * kPi * x / 128.0, v = 2.0 * kPi * y / 128.0;
                double c = std::sin(3.0 * u + std::sin(2.0 * v + phase)) + std::sin(2.0 * v + std::cos(3.0 * u - phase));
                // Bright where c crosses zero and black once it is 1 or more away. The fourth
                // power thins the line: a distance of 0.1 leaves 0.66, 0.5 only 0.06.
                double line = std::pow(std::max(0.0, 1.0 - std::fabs(c)), 4.0);
                frame.at(x, y) = Rgba{to_byte(line * 0.8), to_byte(line * 0.9), to_byte(line), 255};
            }
        }
        char name[64];
        // Two digits with a leading zero, so the names run from 01 to 32.
        snprintf(name, sizeof(name), "/textures/jellyfish-caustics-%02d.jpg", k);
        if (!save_jpeg(dir + name, frame)) return false;
    }
    return true;
}

}  // namespace

// Stops at the first generator that fails and returns false, leaving the files written so far in
// place. The models directory must already exist under dir, since fopen creates files but no
// directories.
bool basic_scene_data(const std::string& dir)
{
    return horse(dir) && turned_models(dir) && asteroids(dir) && bump_maps(dir) && effect_2d(dir) &&
           desktop_window(dir) && desktop_shadow(dir) && jellyfish_model(dir) && jellyfish_textures(dir);
}
