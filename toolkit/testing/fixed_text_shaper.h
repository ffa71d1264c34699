#pragma once

#include "toolkit/rendering/text.h"

namespace toolkit {

// Every code point is one em wide (plus letter spacing); ascent 0.8 em, descent 0.2 em. Layout
// numbers in tests come out exact.
class FixedAdvanceTextShaper : public TextShaper {
 public:
  double measure(std::string_view utf8, const TextStyle& style) const override {
    double n = double(splitCodePoints(utf8).size());
    return n * (style.fontSize + style.letterSpacing);
  }
  FontMetrics metrics(const TextStyle& style) const override { return {style.fontSize * 0.8, style.fontSize * 0.2}; }
};

}  // namespace toolkit
