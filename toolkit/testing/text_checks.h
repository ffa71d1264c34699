// Checks over a frame's recorded texts (TextRunRecorder): every text drawn whole, and every text
// readable against what lies beneath it. Each finding is a sentence naming the text and its box
// (logical pixels of the surface).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "toolkit/rendering/painting.h"
#include "toolkit/testing/text_run_recorder.h"

namespace toolkit {

// Every text that lacks ink where it alone puts ink and no declared clip takes it away: cut by
// something other than its own overflow rule (its clip, an ellipsis in its layout) or the clips
// of the boxes around it.
std::vector<std::string> textsNotDrawnWhole(const std::vector<TextRun>& runs);

// The contrast (toolkit/material/colors.h) text needs: 4.5:1, or 3:1 for large text (18 px, or
// 14 px and bold).
double requiredContrast(const TextStyle& style);

// Colours a design names for text that stays below the bound, and why: the text's colour on any
// of `beneath`, or, with `blends`, on any blend of two neighbours in it (a gradient through them,
// a tint of one over the other).
struct ContrastException {
  Color text;  // the text style's colour, alpha included
  std::vector<Color> beneath;  // opaque
  bool blends = false;
  std::string reason;
};

// Whether `exception` takes the text colour `text` on the opaque `beneath`.
bool excepts(const ContrastException& exception, Color text, Color beneath);

// Every text of which a tenth of the ink or more lies on colours it does not reach its bound
// against, leaving out colour glyphs (emoji), the pairs in `exceptions` and the texts that lie in
// `inactive` (the areas of controls that are not enabled: an inactive control is not held to it).
std::vector<std::string> textsWithLowContrast(const std::vector<TextRun>& runs,
                                              std::span<const ContrastException> exceptions = {},
                                              std::span<const Rect> inactive = {});

}  // namespace toolkit
