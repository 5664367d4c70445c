/*
 * Decodes PNG and JPEG files into rows of 8-bit pixels behind one template interface. The
 * constructor runs init and keeps a failure for error(); nextRow then copies out one row per call
 * until it returns false. A PNG is decoded completely during construction, while a JPEG is read
 * from its stream as rows are requested. Both libraries report fatal errors by a long jump, so the
 * calls that may jump sit in small functions with their own setjmp.
 */
#include "image-reader.h"

#include <png.h>
#include <setjmp.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "log.h"
#include "util.h"

// rows points into memory owned by info and is valid until finish(). row_stride is the number of
// bytes nextRow copies.
struct PNGReaderPrivate {
    PNGReaderPrivate() : png(nullptr), info(nullptr), rows(nullptr), png_error(false), current_row(0), row_stride(0) {}
    png_structp png;
    png_infop info;
    png_bytepp rows;
    bool png_error;
    unsigned int current_row;
    unsigned int row_stride;
};

namespace {
void png_read_fn(png_structp png_ptr, png_bytep data, png_size_t length)
{
    std::istream* is = static_cast<std::istream*>(png_get_io_ptr(png_ptr));
    is->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
    // png_error does not return: it jumps to the setjmp in png_decode, so a truncated file fails
    // there.
    if (static_cast<png_size_t>(is->gcount()) != length) {
        png_error(png_ptr, "short read");
    }
}

// Holds only plain data, so the long jump out of libpng crosses no live
// C++ object.
bool png_decode(PNGReaderPrivate* priv, std::istream* is, const char* filename)
{
    // With null handlers libpng uses its default ones, whose error handler ends in the long jump
    // caught below.
    priv->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!priv->png) {
        Log::error("Couldn't create libpng read struct\n");
        return false;
    }
    priv->info = png_create_info_struct(priv->png);
    if (!priv->info) {
        Log::error("Couldn't create libpng info struct\n");
        return false;
    }
    // Must be set before the first call that can fail. On a jump, png and info stay allocated and
    // finish() frees them.
    if (setjmp(png_jmpbuf(priv->png))) {
        Log::error("libpng error while reading file %s\n", filename);
        return false;
    }
    png_set_read_fn(priv->png, is, png_read_fn);
    // Together these turn every input into 8-bit RGB or RGBA: 16-bit samples are cut to 8,
    // palettes and small gray depths expanded, transparency made an alpha channel and gray made
    // RGB.
    png_read_png(priv->png, priv->info,
                 PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB,
                 nullptr);
    priv->rows = png_get_rows(priv->png, priv->info);
    priv->current_row = 0;
    return true;
}
}  // namespace

template <>
bool PNGReader::error()
{
    return priv_->png_error;
}

template <>
unsigned int PNGReader::width() const
{
    return priv_->png && priv_->info ? png_get_image_width(priv_->png, priv_->info) : 0;
}

template <>
unsigned int PNGReader::height() const
{
    return priv_->png && priv_->info ? png_get_image_height(priv_->png, priv_->info) : 0;
}

// The transforms in png_decode leave just RGB and RGBA, so anything but RGB has 4 bytes.
template <>
unsigned int PNGReader::pixelBytes() const
{
    if (!priv_->png || !priv_->info) {
        return 0;
    }
    return png_get_color_type(priv_->png, priv_->info) == PNG_COLOR_TYPE_RGB ? 3 : 4;
}

// dst must have room for width() * pixelBytes() bytes.
template <>
bool PNGReader::nextRow(unsigned char* dst)
{
    if (priv_->png_error || priv_->current_row >= height()) {
        return false;
    }
    memcpy(dst, priv_->rows[priv_->current_row], priv_->row_stride);
    priv_->current_row++;
    return true;
}

// The stream can be released on return, because png_decode has read the entire image by then.
template <>
bool PNGReader::init(const std::string& filename)
{
    Log::debug("Reading PNG file %s\n", filename.c_str());
    std::unique_ptr<std::istream> is(Util::get_resource(filename));
    if (!is->good()) {
        Log::error("Cannot open file %s!\n", filename.c_str());
        return false;
    }
    if (!png_decode(priv_, is.get(), filename.c_str())) {
        return false;
    }
    // Rows are tightly packed: 100 RGB pixels take 300 bytes, without padding.
    priv_->row_stride = width() * pixelBytes();
    return true;
}

// Clearing the pointers makes a second call harmless. Destroying info also frees the rows.
template <>
void PNGReader::finish()
{
    if (priv_->png) {
        png_destroy_read_struct(&priv_->png, priv_->info ? &priv_->info : nullptr, nullptr);
        priv_->png = nullptr;
        priv_->info = nullptr;
    }
}

template <>
PNGReader::DecoderImageReader(const std::string& filename) : priv_(new PNGReaderPrivate())
{
    priv_->png_error = !init(filename);
}

// libjpeg's fatal handler jumps back to the setjmp of the step in progress.
struct JPEGErrorMgr {
    // Must stay the first member: jpeg_error_exit casts the library's pointer to it back to
    // JPEGErrorMgr.
    struct jpeg_error_mgr pub;
    jmp_buf jmp_buffer;
};

struct JPEGIStreamSourceMgr {
    // First member for the same kind of cast, in source_fill and source_skip.
    struct jpeg_source_mgr pub;
    std::istream* is;
    JOCTET buffer[4096];
};

// The flags record how far libjpeg got: created tells finish() to destroy the decompressor,
// started makes the output sizes valid, and finished keeps jpeg_finish_decompress from running
// twice.
struct JPEGReaderPrivate {
    JPEGReaderPrivate() : jpeg_error(false), created(false), started(false), finished(false)
    {
        memset(&cinfo, 0, sizeof(cinfo));
        memset(&error_mgr, 0, sizeof(error_mgr));
        memset(&source_mgr.pub, 0, sizeof(source_mgr.pub));
        source_mgr.is = nullptr;
    }
    struct jpeg_decompress_struct cinfo;
    JPEGErrorMgr error_mgr;
    JPEGIStreamSourceMgr source_mgr;
    bool jpeg_error;
    bool created;
    bool started;
    bool finished;
};

namespace {
// libjpeg requires that this handler not return, so it logs the message and jumps.
void jpeg_error_exit(j_common_ptr cinfo)
{
    JPEGErrorMgr* err = reinterpret_cast<JPEGErrorMgr*>(cinfo->err);
    char buffer[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, buffer);
    Log::error("%s\n", buffer);
    longjmp(err->jmp_buffer, 1);
}

// Nothing to do at either end: init opens the stream and finish() deletes it.
void source_init(j_decompress_ptr) {}
void source_term(j_decompress_ptr) {}

// Refills the buffer from the stream. TRUE tells libjpeg that data is available, so decoding is
// never suspended.
boolean source_fill(j_decompress_ptr cinfo)
{
    static const JOCTET eoi[2] = {0xFF, JPEG_EOI};
    JPEGIStreamSourceMgr* src = reinterpret_cast<JPEGIStreamSourceMgr*>(cinfo->src);
    src->is->read(reinterpret_cast<char*>(src->buffer), sizeof(src->buffer));
    std::streamsize n = src->is->gcount();
    if (n <= 0) {
        // A file that ends early gets an end-of-image marker, not an error.
        src->buffer[0] = eoi[0];
        src->buffer[1] = eoi[1];
        n = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

// A skip may reach past the buffer. With 1000 bytes buffered and 5000 to skip, 4000 remain after
// the first round; a refill of 4096 then leaves 96 unread.
void source_skip(j_decompress_ptr cinfo, long num_bytes)
{
    JPEGIStreamSourceMgr* src = reinterpret_cast<JPEGIStreamSourceMgr*>(cinfo->src);
    if (num_bytes <= 0) {
        return;
    }
    size_t n = static_cast<size_t>(num_bytes);
    while (n > src->pub.bytes_in_buffer) {
        n -= src->pub.bytes_in_buffer;
        source_fill(cinfo);
    }
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

// Reading past the end sets both fail and eof on the stream, so fail counts as an error only
// without eof.
bool source_error(const JPEGIStreamSourceMgr& src)
{
    return !src.is || (src.is->fail() && !src.is->eof());
}

// Plain data only between setjmp and any libjpeg call that may jump.
bool jpeg_open(JPEGReaderPrivate* priv)
{
    // The error manager and setjmp come before jpeg_create_decompress, since that call can already
    // fail.
    priv->cinfo.err = jpeg_std_error(&priv->error_mgr.pub);
    priv->error_mgr.pub.error_exit = jpeg_error_exit;
    if (setjmp(priv->error_mgr.jmp_buffer)) {
        return false;
    }
    jpeg_create_decompress(&priv->cinfo);
    priv->created = true;
    priv->source_mgr.pub.init_source = source_init;
    priv->source_mgr.pub.fill_input_buffer = source_fill;
    priv->source_mgr.pub.skip_input_data = source_skip;
    priv->source_mgr.pub.resync_to_restart = jpeg_resync_to_restart;
    priv->source_mgr.pub.term_source = source_term;
    // An empty buffer makes libjpeg call source_fill at its first read.
    priv->source_mgr.pub.bytes_in_buffer = 0;
    priv->source_mgr.pub.next_input_byte = nullptr;
    // Set after jpeg_create_decompress, which zeroes the struct apart from a few fields such as
    // err.
    priv->cinfo.src = &priv->source_mgr.pub;
    jpeg_read_header(&priv->cinfo, TRUE);
    // One byte a pixel cannot be uploaded as RGB or RGBA: let libjpeg
    // expand gray to RGB.
    if (priv->cinfo.jpeg_color_space == JCS_GRAYSCALE) {
        // Has to fall between reading the header, which sets the default, and starting the
        // decompressor, which fixes the output format.
        priv->cinfo.out_color_space = JCS_RGB;
    }
    jpeg_start_decompress(&priv->cinfo);
    priv->started = true;
    return true;
}

// Takes a new setjmp on each call, because the one made in jpeg_open is invalid once that function
// has returned.
bool jpeg_row(JPEGReaderPrivate* priv, unsigned char* dst)
{
    if (setjmp(priv->error_mgr.jmp_buffer)) {
        return false;
    }
    if (priv->cinfo.output_scanline < priv->cinfo.output_height) {
        JSAMPROW row = dst;
        jpeg_read_scanlines(&priv->cinfo, &row, 1);
        return true;
    }
    if (!priv->finished) {
        // Set before the call, so a jump out of it does not lead to a second attempt.
        priv->finished = true;
        jpeg_finish_decompress(&priv->cinfo);
    }
    return false;
}
}  // namespace

template <>
bool JPEGReader::error()
{
    return priv_->jpeg_error || source_error(priv_->source_mgr);
}

template <>
bool JPEGReader::nextRow(unsigned char* dst)
{
    if (priv_->jpeg_error || !priv_->started) {
        return false;
    }
    return jpeg_row(priv_, dst);
}

// The output sizes are settled by jpeg_start_decompress; before that, 0 is reported.
template <>
unsigned int JPEGReader::width() const
{
    return priv_->started ? priv_->cinfo.output_width : 0;
}

template <>
unsigned int JPEGReader::height() const
{
    return priv_->started ? priv_->cinfo.output_height : 0;
}

template <>
unsigned int JPEGReader::pixelBytes() const
{
    return priv_->started ? static_cast<unsigned int>(priv_->cinfo.output_components) : 0;
}

// The stream is kept in source_mgr, not released here, as later rows are still read from it.
template <>
bool JPEGReader::init(const std::string& filename)
{
    Log::debug("Reading JPEG file %s\n", filename.c_str());
    priv_->source_mgr.is = Util::get_resource(filename);
    if (source_error(priv_->source_mgr) || !priv_->source_mgr.is->good()) {
        return false;
    }
    return jpeg_open(priv_);
}

// Also works after a partial init: the decompressor is destroyed only if created, and deleting a
// null stream does nothing.
template <>
void JPEGReader::finish()
{
    if (priv_->created) {
        jpeg_destroy_decompress(&priv_->cinfo);
        priv_->created = false;
    }
    delete priv_->source_mgr.is;
    priv_->source_mgr.is = nullptr;
}

template <>
JPEGReader::DecoderImageReader(const std::string& filename) : priv_(new JPEGReaderPrivate())
{
    priv_->jpeg_error = !init(filename);
}

// finish() uses priv_ to release the library state, so it must run before the delete.
template <class Private>
DecoderImageReader<Private>::~DecoderImageReader()
{
    finish();
    delete priv_;
}

// The template members are defined in this file, so these lines emit the code that other files
// link against. They must follow the specializations above.
template class DecoderImageReader<PNGReaderPrivate>;
template class DecoderImageReader<JPEGReaderPrivate>;
