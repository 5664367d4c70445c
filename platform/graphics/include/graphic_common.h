// Results, pixel formats and the request and flush records of the graphics
// surface stand-in.
#ifndef MIVO_GRAPHICS_GRAPHIC_COMMON_H
#define MIVO_GRAPHICS_GRAPHIC_COMMON_H

#include <cstdint>

namespace MIVO {

// Success is any value from -999 to 999; errors are multiples of 1000.
enum GSError : int32_t {
  GSERROR_OK = 0,
  GSERROR_INVALID_ARGUMENTS = 40001000,
  GSERROR_NO_PERMISSION = 40301000,
  GSERROR_NO_BUFFER = 40601000,
  GSERROR_NO_ENTRY = 40602000,
  GSERROR_OUT_OF_RANGE = 40603000,
  GSERROR_NO_SPACE = 40604000,
  GSERROR_INVALID_OPERATING = 41201000,
  GSERROR_NO_CONSUMER = 41202000,
  GSERROR_NOT_INIT = 41203000,
  GSERROR_TYPE_ERROR = 41204000,
  GSERROR_API_FAILED = 50001000,
  GSERROR_INTERNAL = 50002000,
  GSERROR_NO_MEM = 50004000,
  GSERROR_NOT_SUPPORT = 50102000,
};

inline bool GSErrorIsOk(int32_t result) { return result / 1000 == 0; }

enum GraphicPixelFormat : int32_t {
  GRAPHIC_PIXEL_FMT_RGBA_8888 = 12,
  GRAPHIC_PIXEL_FMT_YCBCR_420_SP = 24,  // NV12
  GRAPHIC_PIXEL_FMT_YCRCB_420_SP = 25,  // NV21
  GRAPHIC_PIXEL_FMT_YCBCR_420_P = 28,   // I420
  GRAPHIC_PIXEL_FMT_BUTT = 2147483647,  // not configured
};

enum ScalingMode : int32_t {
  SCALING_MODE_FREEZE = 0,
  SCALING_MODE_SCALE_TO_WINDOW = 1,
  SCALING_MODE_SCALE_CROP = 2,
  SCALING_MODE_NO_SCALE_CROP = 3,
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
};

struct BufferRequestConfig {
  int32_t width = 0;
  int32_t height = 0;
  int32_t strideAlignment = 8;
  int32_t format = GRAPHIC_PIXEL_FMT_BUTT;
  uint64_t usage = 0;
  // Milliseconds to wait for a free buffer; 0 never blocks.
  int32_t timeout = 0;
  int32_t colorGamut = 0;
  int32_t transform = 0;
};

struct BufferFlushConfig {
  Rect damage;
  int64_t timestamp = 0;
};

}  // namespace MIVO

#endif
