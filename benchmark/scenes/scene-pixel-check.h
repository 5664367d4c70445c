// The one-pixel comparison the validating scenes share.
#ifndef FENBENCH_SCENE_PIXEL_CHECK_H_
#define FENBENCH_SCENE_PIXEL_CHECK_H_

#include "canvas.h"
#include "log.h"
#include "scene.h"

// Reads (x, y) of the canvas (GL coordinates) and compares it with expected
// over r, g and b; a distance below tolerance + 0.01 passes.
inline Scene::ValidationResult check_scene_pixel(Canvas& canvas, int x, int y, const Canvas::Pixel& expected,
                                                 double tolerance)
{
    Canvas::Pixel actual = canvas.read_pixel(x, y);
    double dist = expected.distance_rgb(actual);
    if (dist < tolerance + 0.01) {
        return Scene::ValidationSuccess;
    }
    Log::debug("Validation failed! Expected: 0x%x Actual: 0x%x Distance: %f\n", expected.to_le32(),
               actual.to_le32(), dist);
    return Scene::ValidationFailure;
}

#endif  // FENBENCH_SCENE_PIXEL_CHECK_H_
