/*
 * Finds image files under the data path, decodes them and turns them into GL textures.
 * find_textures() fills one process-wide table from texture name to descriptor, and load_image()
 * and load() only look names up there, so it has to run before them. load() decodes an image once
 * through a PNG or JPEG reader and uploads it once for each filter pair it is given. The table
 * owns its descriptors, and clear_textures() empties it so that a later find_textures() scans
 * again.
 */
#include "texture.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "gl-headers.h"
#include "image-reader.h"
#include "log.h"
#include "options.h"
#include "util.h"

namespace {
// The table owns its descriptors for the whole run.
struct OwnedTextureMap {
    ~OwnedTextureMap()
    {
        for (auto& entry : map) {
            delete entry.second;
        }
    }
    TextureMap map;
};

TextureMap& texture_map()
{
    static OwnedTextureMap table;
    return table.map;
}

void setup_texture(unsigned int* tex, ImageData& image, GLint min_filter, GLint mag_filter)
{
    glGenTextures(1, tex);
    glBindTexture(GL_TEXTURE_2D, *tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The other minification filters read smaller levels, and without a full set of them the
    // texture would be incomplete.
    bool mipmaps = min_filter != GL_NEAREST && min_filter != GL_LINEAR;
    // This parameter acts when level 0 is uploaded, so it must be set before glTexImage2D().
    // GenerateMipmap() works on an image already there and so comes after it.
    if (mipmaps && !GLExtensions::GenerateMipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    GLenum format = image.bpp == 3 ? GL_RGB : GL_RGBA;
    // RGB rows need not be a multiple of 4 bytes long.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // A row of 5 RGB pixels takes 15 bytes; with an alignment of 4, GL would expect the next row
    // at byte 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, image.width, image.height, 0, format, GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (mipmaps && GLExtensions::GenerateMipmap) {
        GLExtensions::GenerateMipmap(GL_TEXTURE_2D);
    }
}
}  // namespace

void ImageData::resize(unsigned int w, unsigned int h, unsigned int b)
{
    width = w;
    height = h;
    bpp = b;
    delete[] pixels;
    // Widening the first factor makes the whole product size_t, so a large image does not wrap at
    // 32 bits where size_t is wider.
    pixels = new unsigned char[static_cast<size_t>(w) * h * b];
}

bool ImageData::load(ImageReader& reader)
{
    if (reader.error()) {
        return false;
    }
    unsigned int b = reader.pixelBytes();
    if (b != 3 && b != 4) {
        Log::error("Unsupported image format: %u bytes per pixel\n", b);
        return false;
    }
    resize(reader.width(), reader.height(), b);
    Log::debug("    Height: %d Width: %d Bpp: %d\n", height, width, bpp);
    size_t row_bytes = static_cast<size_t>(width) * bpp;
    // The reader's first row goes to the end of the buffer and later rows before it, because GL
    // takes the first row in memory as the bottom one. With 3 rows the offsets are 2, 1 and 0
    // times row_bytes.
    unsigned char* ptr = pixels + (height > 0 ? (height - 1) * row_bytes : 0);
    unsigned int rows = 0;
    while (rows < height && reader.nextRow(ptr)) {
        ptr -= row_bytes;
        rows++;
    }
    return !reader.error();
}

const TextureMap& Texture::find_textures()
{
    TextureMap& textures = texture_map();
    // The directory is scanned only while the table is empty; later calls return the same map.
    if (!textures.empty()) {
        return textures;
    }
    std::vector<std::string> pathVec;
    Util::list_files(Options::data_path + "/textures", pathVec);
    for (const std::string& curPath : pathVec) {
        size_t namePos = curPath.rfind('/');
        namePos = (namePos == std::string::npos) ? 0 : namePos + 1;
        size_t png = curPath.rfind(".png");
        size_t jpg = curPath.rfind(".jpg");
        size_t extPos;
        TextureDescriptor::FileType type;
        // The extension found last decides the type: "a.png.jpg" is a JPEG named "a.png".
        if (png != std::string::npos && (jpg == std::string::npos || png > jpg)) {
            extPos = png;
            type = TextureDescriptor::FileTypePNG;
        } else if (jpg != std::string::npos) {
            extPos = jpg;
            type = TextureDescriptor::FileTypeJPEG;
        } else {
            continue;
        }
        // The match was in a directory name, as in "x.png/notes", and not in the file name.
        if (extPos < namePos) {
            continue;
        }
        std::string name(curPath, namePos, extPos - namePos);
        // The first file of a name wins, so "a.png" and "a.jpg" give one entry, and no descriptor
        // is overwritten and leaked.
        if (textures.find(name) == textures.end()) {
            textures[name] = new TextureDescriptor(name, curPath, type);
        }
    }
    return textures;
}

void Texture::clear_textures()
{
    for (auto& entry : texture_map()) {
        delete entry.second;
    }
    // Clearing at once keeps the deleted pointers from being found or deleted again at exit.
    texture_map().clear();
}

bool Texture::load_image(const std::string& textureName, ImageData& image)
{
    const TextureMap& textures = texture_map();
    auto it = textures.find(textureName);
    if (it == textures.end()) {
        return false;
    }
    const TextureDescriptor* desc = it->second;
    std::unique_ptr<ImageReader> reader;
    if (desc->filetype() == TextureDescriptor::FileTypePNG) {
        reader.reset(new PNGReader(desc->pathname()));
    } else if (desc->filetype() == TextureDescriptor::FileTypeJPEG) {
        reader.reset(new JPEGReader(desc->pathname()));
    } else {
        return false;
    }
    return image.load(*reader);
}

// The variable arguments are pairs of minification and magnification filters, ended by a 0.
// pTexture needs room for one texture name per pair: two pairs fill pTexture[0] and pTexture[1].
// When the image cannot be loaded, nothing is written there.
bool Texture::load(const std::string& textureName, unsigned int* pTexture, ...)
{
    ImageData image;
    if (!load_image(textureName, image)) {
        return false;
    }
    va_list ap;
    va_start(ap, pTexture);
    GLint arg;
    unsigned int* slot = pTexture;
    while ((arg = va_arg(ap, GLint)) != 0) {
        GLint min_filter = arg;
        GLint mag_filter = va_arg(ap, GLint);
        setup_texture(slot, image, min_filter, mag_filter);
        slot++;
    }
    va_end(ap);
    return true;
}
