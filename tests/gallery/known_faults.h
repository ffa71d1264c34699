// The faults the gallery's checks find today while their mends are under way. A run of the
// gallery prints them without failing, and fails when one is no longer found in a picture it
// names, so that the table only shrinks; `--strict` fails on them as well.
#pragma once

#include <string_view>
#include <vector>

#include "tests/gallery/gallery_checks.h"

namespace app::gallery {

struct KnownFault {
  Check check;
  const char* found;  // a part of the fault's sentence (a text's colour); empty: any
  const char* why;
  // The pictures that show it; '*' stands for any run of characters ("about_*", "about_light_*").
  std::vector<const char*> pictures;
};

const std::vector<KnownFault>& knownFaults();

// Whether `text` matches `pattern`, in which '*' stands for any run of characters.
bool matchesPattern(std::string_view pattern, std::string_view text);

}  // namespace app::gallery
