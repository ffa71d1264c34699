// Plays a recording `at` an offset as the boxes it holds would have painted there: the offset is
// added to the calls' coordinates instead of translating the canvas, which the drawing back end
// keeps in single precision (a translated label can land a device pixel apart at scale 1.5).
#pragma once

#include "toolkit/rendering/picture.h"

namespace toolkit {

void playPictureAt(const Picture& picture, Canvas& canvas, Offset at);

}  // namespace toolkit
