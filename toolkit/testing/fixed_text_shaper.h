#pragma once

#include "toolkit/rendering/text.h"

namespace toolkit {

// Every code point is one em wide (plus letter spacing); ascent 0.8 em, descent 0.2 em. Layout
// numbers in tests come out exact.
class FixedAdvanceTextShaper : public TextShaper {
 public:
  double measure(std::string_view utf8, const TextStyle& style) const override {
    double n = double(codePointStarts(utf8).size() - 1);
    return n * (style.fontSize + style.letterSpacing);
  }
  FontMetrics metrics(const TextStyle& style) const override { return {style.fontSize * 0.8, style.fontSize * 0.2}; }
  std::vector<double> caretOffsets(std::string_view utf8, const TextStyle& style) const override {
    std::vector<double> offsets(codePointStarts(utf8).size());
    for (std::size_t k = 0; k < offsets.size(); ++k) offsets[k] = double(k) * (style.fontSize + style.letterSpacing);
    return offsets;
  }
};

// Counts its measurements and the bytes they shaped (each one a shaping by the platform's fonts
// in the real program), so tests can bound the work that laying text out takes.
class CountingTextShaper : public FixedAdvanceTextShaper {
 public:
  double measure(std::string_view utf8, const TextStyle& style) const override {
    ++measurements;
    shapedBytes += utf8.size();
    return FixedAdvanceTextShaper::measure(utf8, style);
  }
  std::vector<double> caretOffsets(std::string_view utf8, const TextStyle& style) const override {
    ++measurements;
    shapedBytes += utf8.size();
    return FixedAdvanceTextShaper::caretOffsets(utf8, style);
  }
  mutable int measurements = 0;
  mutable std::size_t shapedBytes = 0;
};

}  // namespace toolkit
