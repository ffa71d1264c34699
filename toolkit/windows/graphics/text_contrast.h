// The weight Direct2D gives grayscale text: coverage raised by DirectWrite's enhanced contrast and
// corrected for blending in gamma space, both depending on how light the text's colour is.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/rendering/painting.h"
#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

class TextContrast {
 public:
  static constexpr int kLevels = 16;

  // `gamma` 1 and `enhancedContrast` 0 leave coverage as it is.
  TextContrast(double gamma, double enhancedContrast);
  // As the system's Direct2D weights text: with the gamma and grayscale enhanced contrast of the
  // default monitor's rendering parameters; under Wine, not at all.
  static TextContrast OfSystem(IDWriteFactory* factory);

  // From 0 (black text) to kLevels - 1 (white text); always 0 when nothing is weighted.
  int levelOf(Color color) const;
  // Coverage as drawn for text of `level`, indexed by coverage.
  const std::array<std::uint8_t, 256>& table(int level) const { return tables_[level]; }
  double gamma() const { return gamma_; }
  double enhancedContrast() const { return enhancedContrast_; }

 private:
  double gamma_;
  double enhancedContrast_;
  std::array<std::array<std::uint8_t, 256>, kLevels> tables_;
};

}  // namespace toolkit::windows
