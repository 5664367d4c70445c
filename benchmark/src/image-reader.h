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

struct PNGReaderPrivate;

class PNGReader : public ImageReader {
public:
    explicit PNGReader(const std::string& filename);
    ~PNGReader() override;
    bool error() override;
    bool nextRow(unsigned char* dst) override;
    unsigned int width() const override;
    unsigned int height() const override;
    unsigned int pixelBytes() const override;

private:
    bool init(const std::string& filename);
    void finish();
    PNGReaderPrivate* priv_;
};

struct JPEGReaderPrivate;

// Gray JPEGs are delivered as RGB, so every image has 3 or 4 bytes a pixel.
class JPEGReader : public ImageReader {
public:
    explicit JPEGReader(const std::string& filename);
    ~JPEGReader() override;
    bool error() override;
    bool nextRow(unsigned char* dst) override;
    unsigned int width() const override;
    unsigned int height() const override;
    unsigned int pixelBytes() const override;

private:
    bool init(const std::string& filename);
    void finish();
    JPEGReaderPrivate* priv_;
};

#endif  // FENBENCH_IMAGE_READER_H_
