// Row-by-row decoders of PNG and JPEG files, top row first.
#ifndef FENBENCH_IMAGE_READER_H_
#define FENBENCH_IMAGE_READER_H_

#include <string>

class ImageReader {
public:
    virtual bool error() = 0;
    // Copies the next row into dst; false when no row is left.
    virtual bool nextRow(unsigned char* dst) = 0;
    virtual unsigned int width() const = 0;
    virtual unsigned int height() const = 0;
    virtual unsigned int pixelBytes() const = 0;
    virtual ~ImageReader() {}
};

// A reader over one decoder library; Private is the decoder's state, which
// the constructor makes and opens the file with.
template <class Private>
class DecoderImageReader : public ImageReader {
public:
    explicit DecoderImageReader(const std::string& filename);
    ~DecoderImageReader() override;
    DecoderImageReader(const DecoderImageReader&) = delete;
    DecoderImageReader& operator=(const DecoderImageReader&) = delete;
    bool error() override;
    bool nextRow(unsigned char* dst) override;
    unsigned int width() const override;
    unsigned int height() const override;
    unsigned int pixelBytes() const override;

private:
    bool init(const std::string& filename);
    void finish();
    Private* priv_;
};

struct PNGReaderPrivate;
typedef DecoderImageReader<PNGReaderPrivate> PNGReader;

// Gray JPEGs are delivered as RGB, so every image has 3 or 4 bytes a pixel.
struct JPEGReaderPrivate;
typedef DecoderImageReader<JPEGReaderPrivate> JPEGReader;

#endif  // FENBENCH_IMAGE_READER_H_
