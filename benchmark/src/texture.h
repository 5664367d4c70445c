// The textures of the data directory by name, decoded into GL textures.
#ifndef FENBENCH_TEXTURE_H_
#define FENBENCH_TEXTURE_H_

#include <map>
#include <string>

class ImageReader;

class TextureDescriptor {
public:
    enum FileType {
        FileTypeUnknown = 0,
        FileTypePNG = 1,
        FileTypeJPEG = 2,
    };
    TextureDescriptor(const std::string& name, const std::string& pathname, FileType filetype)
        : name_(name), pathname_(pathname), filetype_(filetype)
    {
    }
    const std::string& pathname() const { return pathname_; }
    FileType filetype() const { return filetype_; }

private:
    std::string name_;
    std::string pathname_;
    FileType filetype_;
};

typedef std::map<std::string, TextureDescriptor*> TextureMap;

// Decoded pixels, rows bottom-up as GL expects.
struct ImageData {
    ImageData() : pixels(nullptr), width(0), height(0), bpp(0) {}
    ~ImageData() { delete[] pixels; }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;
    void resize(unsigned int w, unsigned int h, unsigned int b);
    bool load(ImageReader& reader);

    unsigned char* pixels;
    unsigned int width;
    unsigned int height;
    unsigned int bpp;
};

class Texture {
public:
    // Scans the textures directory once; later calls return the same table.
    static const TextureMap& find_textures();
    // (name, first of n texture slots, min filter, mag filter, ..., 0):
    // one decode, one texture per filter pair.
    static bool load(const std::string& textureName, unsigned int* pTexture, ...);
    // Decodes a registered texture; false when unknown or unreadable.
    static bool load_image(const std::string& textureName, ImageData& image);
    // Empties the table (tests point the data path elsewhere).
    static void clear_textures();
};

#endif  // FENBENCH_TEXTURE_H_
