// Whether the system's Direct2D weights grayscale text (DirectWrite's gamma and enhanced contrast)
// or draws DirectWrite's coverage as it is, as Wine's does. Found once by drawing a glyph both ways.
#pragma once

namespace toolkit::windows {

bool Direct2DWeightsGrayscaleText();

}  // namespace toolkit::windows
