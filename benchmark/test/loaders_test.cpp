// Model and image loaders on small generated files, including the
// malformed ones that must fail cleanly.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include <jpeglib.h>

#include "image-reader.h"
#include "log.h"
#include "model.h"
#include "options.h"
#include "test_support.h"
#include "texture.h"

using fenbench_test::FdCapture;
using fenbench_test::TempDir;

namespace {

// --- 3DS byte builders -------------------------------------------------
std::string u16(unsigned v)
{
    // The low byte comes first, so 0x4110 becomes the bytes 10 41. Bits above the sixteenth are
    // dropped.
    return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)};
}
std::string u32(unsigned v)
{
    // The low half goes first, which keeps the whole value little-endian on any host: 6 becomes 06
    // 00 00 00.
    return u16(v & 0xffff) + u16(v >> 16);
}
// Writes the bit pattern of the float, not its numeric value. Going through memcpy avoids reading
// a float through an unsigned pointer, and 1.0f comes out as 00 00 80 3f.
std::string f32(float f)
{
    unsigned bits;
    memcpy(&bits, &f, 4);
    return u32(bits);
}
// The length field counts its own header (two bytes of id, four of length) as well as the body. An
// empty body gives 6, and the six characters of "skipme" give 12.
std::string chunk(unsigned id, const std::string& body)
{
    return u16(id) + u32(static_cast<unsigned>(6 + body.size())) + body;
}
// A container chunk whose length covers its children.
std::string parent(unsigned id, const std::string& children)
{
    return chunk(id, children);
}
// A 16-bit count followed by twelve bytes per vertex. Each inner vector must hold at least three
// values, since the indexing is unchecked. Three vertices make a chunk of 6 + 2 + 36 = 44 bytes.
std::string vertices(const std::vector<std::vector<float>>& vs)
{
    std::string b = u16(static_cast<unsigned>(vs.size()));
    for (auto& v : vs) b += f32(v[0]) + f32(v[1]) + f32(v[2]);
    return chunk(0x4110, b);
}
// Each face takes four 16-bit values: three zero-based vertex indices and a trailing word, written
// here as 0. The indices are not checked against any vertex list, so a test can build a face that
// points past the end.
std::string faces(const std::vector<std::vector<unsigned>>& fs)
{
    std::string b = u16(static_cast<unsigned>(fs.size()));
    for (auto& f : fs) b += u16(f[0]) + u16(f[1]) + u16(f[2]) + u16(0);
    return chunk(0x4120, b);
}
// Every coordinate pair is (0.5, 0.25). The count is independent of the vertex list, which lets a
// test claim more coordinates than there are vertices.
std::string mapping(unsigned n)
{
    std::string b = u16(n);
    for (unsigned i = 0; i < n; i++) b += f32(0.5f) + f32(0.25f);
    return chunk(0x4140, b);
}
// The name must end in a zero byte before the mesh chunk starts. It is appended as a one-character
// string because a "\0" literal would be taken as empty and add nothing.
std::string object(const std::string& name, const std::string& mesh)
{
    return chunk(0x4000, name + std::string(1, '\0') + parent(0x4100, mesh));
}
// Wraps the body in two nested containers, so the body starts 12 bytes into the file.
std::string file3ds(const std::string& body)
{
    return parent(0x4d4d, parent(0x3d3d, body));
}

// The model table, the texture table and the options are static and outlive a single test, so they
// are cleared on both sides of each one. A test can then change Options::data_path without
// affecting the next.
class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log::init("test", false);
        Model::clear_models();
        Texture::clear_textures();
        Options::reset();
    }
    void TearDown() override
    {
        Model::clear_models();
        Texture::clear_textures();
        Options::reset();
    }
    // googletest builds a new fixture object for each test, so each test gets its own directory
    // object.
    TempDir dir_;
};

TEST_F(LoaderTest, Load3ds)
{
    // All y and z values are negative. A bounding box that started from zero instead of from the
    // first vertex would report a maximum y of 0 and fail the check for -1 below.
    const std::string tri = vertices({{-1, -2, -3}, {1, -2, -1}, {0, -1, -3}}) + faces({{0, 1, 2}});
    // The cut-vertex case keeps 40 bytes: 12 for the outer containers, 10 for the object header
    // and name, 6 for the mesh header and 8 for the vertex header and count. That leaves 4 of the
    // 12 bytes of the first vertex. In short-chunk the length 2 is less than the 6-byte header
    // itself, and cut-id adds one stray byte where a two-byte id would start.
    struct {
        const char* name;
        std::string bytes;
        bool ok;
        const char* error;
    } cases[] = {
        {"good", file3ds(object("tri", tri + mapping(3)) + chunk(0x1234, "skipme")), true, ""},
        {"cut-vertex", file3ds(object("tri", tri)).substr(0, 40), false, "load_3ds: 468: Failed to read 12 bytes"},
        {"list-before-object", file3ds(parent(0x4100, tri)), false, "before any object"},
        {"mapping-too-long", file3ds(object("tri", tri + mapping(5))), false, "maps 5 coordinates onto 3"},
        {"face-past-vertices", file3ds(object("tri", vertices({{0, 0, 0}}) + faces({{0, 1, 2}}))), false,
         "Face index out of range"},
        {"short-chunk", u16(0x4d4d) + u32(2) + u16(0x3d3d), false, "invalid length 2"},
        {"cut-id", file3ds(object("tri", tri)) + "\x4d", false, "load_3ds: 400: Failed to read 2 bytes"},
    };
    for (auto& c : cases) {
        std::string path = dir_.Write(std::string(c.name) + ".3ds", c.bytes);
        Model model;
        // The capture has to be in place before the load, because the loader reports its errors on
        // descriptor 2.
        FdCapture err(2);
        EXPECT_EQ(c.ok, model.load_3ds(path)) << c.name;
        std::string text = err.Take();
        EXPECT_NE(std::string::npos, text.find(c.error)) << c.name << ": " << text;
        // Cases that expect a message starting with load_3ds are excused from this check; the
        // other failures must name the file.
        if (!c.ok && std::string(c.error).find("load_3ds") == std::string::npos) {
            EXPECT_NE(std::string::npos, text.find(path)) << c.name << ": " << text;
        }
        if (c.ok) {
            // The assertion leaves the test if the count is wrong, so objects()[0] below is never
            // read from an empty list.
            ASSERT_EQ(1u, model.objects().size());
            EXPECT_EQ("tri", model.objects()[0].name);
            // The mapping chunk supplied texture coordinates, while nothing in the file supplies
            // normals, so only the normals are still needed. Getting this far also shows that the
            // chunk with id 0x1234 was skipped.
            EXPECT_FALSE(model.needTexcoords());
            EXPECT_TRUE(model.needNormals());
            // The y values are -2, -2 and -1, and the z values are -3, -1 and -3.
            EXPECT_FLOAT_EQ(-1, model.maxVec().y());
            EXPECT_FLOAT_EQ(-3, model.minVec().z());
            EXPECT_FLOAT_EQ(0.25f, model.objects()[0].vertices[2].t.y());
        }
    }
    FdCapture err(2);
    Model missing;
    EXPECT_FALSE(missing.load_3ds(dir_.path() + "/none.3ds"));
    EXPECT_NE(std::string::npos, err.Take().find("Could not open 3ds file"));
}

TEST_F(LoaderTest, LoadObj)
{
    // Nine positions, eight texture coordinates and nine normals are just enough for the corner
    // 7/8/9, so the full case uses the last entry of each list and the index 10 is the first one
    // past the positions.
    const std::string verts = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 2 2 2\nv 3 3 3\nv 4 4 4\nv 5 5 5\nv 6 6 6\n";
    const std::string tex = "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\nvt 0 0\nvt 0 0\nvt 0 0\nvt 0 0\n";
    const std::string norms = "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    struct {
        const char* name;
        std::string text;
        bool ok;
        // A bit set of what the face refers to: 1 for positions, 2 for texture coordinates, 4 for
        // normals. Thus 1/2/3 gives 7, 1//3 gives 5 and a bare 1 gives 1.
        unsigned which;
        const char* error;
    } cases[] = {
        {"full", verts + tex + norms + "# comment\no thing\nf 1/2/3 4/5/6 7/8/9\n", true, 7, ""},
        {"normals", verts + norms + "f 1//3 2//3 3//3\n", true, 5, ""},
        {"positions", verts + "f 1 2 3\ng group\n", true, 1, ""},
        {"two-corners", verts + "f 1 2\n", false, 0, "fewer than three corners"},
        {"zero-index", verts + "f 0 1 2\n", false, 0, "missing or zero index"},
        {"past-positions", verts + "f 1 2 10\n", false, 0, "out of range"},
        {"short-vt", verts + "vt 0 0\nf 1/1 2/2 3/3\n", false, 0, "past the texture or normal list"},
        {"short-line", "v 1\nv 2 2\nv 3 3 3\nf 1 2 3\n", true, 1, ""},
    };
    // In short-line the first two v lines lack coordinates but must still count as vertices,
    // otherwise the index 3 would be out of range. In short-vt the single vt entry covers the
    // first corner, and the second corner goes past it.
    for (auto& c : cases) {
        std::string path = dir_.Write(std::string(c.name) + ".obj", c.text);
        Model model;
        FdCapture err(2);
        EXPECT_EQ(c.ok, model.load_obj(path)) << c.name;
        std::string text = err.Take();
        EXPECT_NE(std::string::npos, text.find(c.error)) << c.name << ": " << text;
        if (!c.ok) {
            EXPECT_NE(std::string::npos, text.find(path)) << c.name;
            continue;
        }
        ASSERT_EQ(1u, model.objects().size()) << c.name;
        const Model::Face& f = model.objects()[0].faces[0];
        EXPECT_EQ(c.which, f.which) << c.name;
        if (c.which == 7) {
            EXPECT_EQ("thing", model.objects()[0].name);
            // File indices start at 1 and stored ones at 0, and x, y, z select the corner. The
            // second corner 4/5/6 gives position 4 - 1 = 3, the third 7/8/9 gives texture 8 - 1 =
            // 7, and the first 1/2/3 gives normal 3 - 1 = 2.
            EXPECT_EQ(3u, f.v.y());
            EXPECT_EQ(7u, f.t.z());
            EXPECT_EQ(2u, f.n.x());
        }
    }
}

TEST_F(LoaderTest, ComputedAttributesAndMesh)
{
    std::string path = dir_.Write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nv 0 0 -2\nf 1 2 3\nf 1 3 4\n");
    Model model;
    ASSERT_TRUE(model.load_obj(path));
    EXPECT_TRUE(model.needTexcoords());
    model.calculate_texcoords();
    EXPECT_FALSE(model.needTexcoords());
    // The centre is (0, 0, -1); the vertex straight above it maps to t.y 1.
    std::string up = dir_.Write("up.obj", "v 0 -1 0\nv 0 1 0\nv 1 0 0\nv -1 0 0\nf 1 2 3\n");
    Model above;
    ASSERT_TRUE(above.load_obj(up));
    // In up.obj x and y run from -1 to 1 and z stays 0, so vertices[1] at (0, 1, 0) lies straight
    // above the middle of the model.
    above.calculate_texcoords();
    EXPECT_NEAR(0.5f, above.objects()[0].vertices[1].t.x(), 1e-6);
    EXPECT_FLOAT_EQ(1.0f, above.objects()[0].vertices[1].t.y());

    model.calculate_normals();
    EXPECT_FALSE(model.needNormals());
    // Vertex 1 belongs only to the first face. Its edges (2, 0, 0) and (1, 2, 0) have the cross
    // product (0, 0, 4), which normalizes to z = 1.
    EXPECT_FLOAT_EQ(1.0f, model.objects()[0].vertices[1].n.z());

    Mesh mesh;
    // The position comes first in the list, so index 0 of a mesh vertex is its x. Three floats for
    // each of the two attributes make 6 per vertex.
    model.convert_to_mesh(mesh, {{Model::AttribTypePosition, 3}, {Model::AttribTypeNormal, 3}});
    EXPECT_EQ(6, mesh.vertex_size());
    // Corners are not shared in the mesh: two faces of three corners give 6 vertices, although the
    // model has only 4.
    EXPECT_EQ(6u, mesh.vertices().size());
    EXPECT_FLOAT_EQ(1.0f, mesh.vertices()[1][0]);
}

TEST_F(LoaderTest, ModelTable)
{
    // Must be set before find_models(), which looks in the models directory beneath it.
    Options::data_path = dir_.path();
    std::string models = dir_.path() + "/models";
    ASSERT_EQ(0, system(("mkdir -p '" + models + "'").c_str()));
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the directory is searched.
    std::ofstream(models + "/cat.3ds") << "x";
    std::ofstream(models + "/cat.obj") << "x";
    std::ofstream(models + "/readme") << "x";
    const ModelMap& table = Model::find_models();
    // The two cat files share one entry, because the table is keyed by the name without its
    // extension. The readme has no model extension and is left out.
    ASSERT_EQ(1u, table.size());
    EXPECT_EQ(1u, table.count("cat"));
    Model m;
    EXPECT_FALSE(m.load("dog"));
}

// --- images ------------------------------------------------------------
void WritePng(const std::string& path, int w, int h, int color, int depth, const std::vector<uint8_t>& data,
              bool palette_with_trns = false)
{
    FILE* fp = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, fp);
    png_set_IHDR(png, info, w, h, depth, color, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette_with_trns) {
        // Entry 0 is fully transparent and entry 1 has alpha 128. Both the palette and the
        // transparency must be set before png_write_info(), which writes them out ahead of the
        // pixels.
        png_color pal[2] = {{10, 20, 30}, {200, 100, 50}};
        png_set_PLTE(png, info, pal, 2);
        png_byte trns[2] = {0, 128};
        png_set_tRNS(png, info, trns, 2, nullptr);
    }
    png_write_info(png, info);
    // The row length comes from the data, so h must not be zero and the data must divide evenly: 6
    // bytes over 2 rows give 3 per row.
    size_t row = data.size() / h;
    for (int y = 0; y < h; y++) {
        png_write_row(png, const_cast<png_bytep>(&data[y * row]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(fp);
}

std::string JpegBytes(int w, int h, int components)
{
    struct jpeg_compress_struct cinfo;
    struct jpeg_error_mgr jerr;
    // The error manager has to be attached before jpeg_create_compress(), which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer and size 0 makes libjpeg allocate the output itself. The caller
    // then owns it, hence the free() below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = components;
    // jpeg_set_defaults() picks its settings from the input colour space, so this must come first.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(w * components);
    // jpeg_write_scanlines() advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); i++) {
            row[i] = static_cast<unsigned char>((i * 37 + cinfo.next_scanline * 91) & 0xff);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The size is final only after jpeg_finish_compress(), and the bytes are copied before the
    // buffer is freed.
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

TEST_F(LoaderTest, ImageReadersDeliverRgbOrRgba)
{
    std::string textures = dir_.path() + "/textures";
    ASSERT_EQ(0, system(("mkdir -p '" + textures + "'").c_str()));
    WritePng(textures + "/gray.png", 3, 2, PNG_COLOR_TYPE_GRAY, 8, {1, 2, 3, 4, 5, 6});
    WritePng(textures + "/pal.png", 2, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1}, true);
    // Two pixels, one row, three channels and two bytes per sample make 12 bytes. PNG stores the
    // high byte first, so each sample is 0xAB00 and its 8-bit form is 0xAB.
    std::vector<uint8_t> deep(2 * 1 * 3 * 2);
    for (size_t i = 0; i < deep.size(); i++) deep[i] = static_cast<uint8_t>(i % 2 ? 0x00 : 0xAB);
    WritePng(textures + "/deep.png", 2, 1, PNG_COLOR_TYPE_RGB, 16, deep);
    std::string jpeg = JpegBytes(64, 48, 3);
    std::ofstream(textures + "/photo.jpg", std::ios::binary) << jpeg;
    std::ofstream(textures + "/gray-photo.jpg", std::ios::binary) << JpegBytes(5, 3, 1);
    // Three quarters of the file keeps the header with the dimensions and loses the end of the
    // image data. Such a picture still loads at its full size.
    std::ofstream(textures + "/cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() * 3 / 4);
    std::ofstream(textures + "/a.jpg.png", std::ios::binary) << "junk";
    std::ofstream(textures + "/notes.txt") << "x";
    Options::data_path = dir_.path();

    const TextureMap& table = Texture::find_textures();
    // Six readable images plus a.jpg.png. Only the last extension is removed, so that one is
    // listed as a.jpg with type PNG, and being listed says nothing about its content, which is
    // junk.
    EXPECT_EQ(7u, table.size());
    ASSERT_EQ(1u, table.count("a.jpg"));
    EXPECT_EQ(TextureDescriptor::FileTypePNG, table.at("a.jpg")->filetype());
    EXPECT_EQ(0u, table.count("notes"));

    struct {
        const char* name;
        bool ok;
        // bpp counts bytes per pixel. Gray input is widened to 3, and the palette image gets 4
        // because of its transparency.
        unsigned bpp, width, height;
    } cases[] = {
        {"gray", true, 3, 3, 2}, {"pal", true, 4, 2, 1},  {"deep", true, 3, 2, 1},
        {"photo", true, 3, 64, 48}, {"gray-photo", true, 3, 5, 3}, {"cut", true, 3, 64, 48},
        {"a.jpg", false, 0, 0, 0}, {"missing", false, 0, 0, 0},
    };
    for (auto& c : cases) {
        ImageData image;
        FdCapture err(2);
        EXPECT_EQ(c.ok, Texture::load_image(c.name, image)) << c.name;
        err.Take();
        if (!c.ok) continue;
        EXPECT_EQ(c.bpp, image.bpp) << c.name;
        EXPECT_EQ(c.width, image.width) << c.name;
        EXPECT_EQ(c.height, image.height) << c.name;
    }
    // A row is 3 pixels of 3 bytes, so the second row in memory spans bytes 9 to 17. Each gray
    // value is repeated for red, green and blue.
    ImageData gray;
    ASSERT_TRUE(Texture::load_image("gray", gray));
    // The file's first row is the last row in memory.
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3}), std::vector<uint8_t>(gray.pixels + 9, gray.pixels + 18));
    ImageData pal;
    ASSERT_TRUE(Texture::load_image("pal", pal));
    // Index 0 becomes 10, 20, 30 with alpha 0, and index 1 becomes 200, 100, 50 with alpha 128.
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 0, 200, 100, 50, 128}), std::vector<uint8_t>(pal.pixels, pal.pixels + 8));
    ImageData d;
    ASSERT_TRUE(Texture::load_image("deep", d));
    EXPECT_EQ(0xAB, d.pixels[0]);

    FdCapture err(2);
    // The readers are built directly here. A failed open or a bad header shows up through error()
    // after construction.
    PNGReader missing(dir_.path() + "/none.png");
    EXPECT_TRUE(missing.error());
    JPEGReader not_jpeg(textures + "/notes.txt");
    EXPECT_TRUE(not_jpeg.error());
    std::string text = err.Take();
    EXPECT_NE(std::string::npos, text.find("Cannot open file " + dir_.path() + "/none.png!"));
}

}  // namespace
