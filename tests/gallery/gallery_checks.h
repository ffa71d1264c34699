// What every picture of the gallery is checked for: its texts drawn whole and readable against
// what lies beneath them, no floating button over a control, no dialog that leaves part of the
// window undimmed. The checks read the screen's trees and the record of its one drawing.
#pragma once

#include <string>
#include <vector>

#include "toolkit/rendering/geometry.h"
#include "toolkit/testing/screen_parts.h"
#include "toolkit/testing/text_run_recorder.h"
#include "toolkit/widgets/framework.h"

namespace app::gallery {

enum class Check { textWhole, floatingButton, barrier, contrast };

// "text-whole", "floating-button", "barrier", "contrast".
const char* checkName(Check check);

struct Fault {
  Check check;
  std::string message;
};

// The floating buttons and barriers of the screen at rest.
std::vector<Fault> checkTrees(const toolkit::ScreenParts& screen, const toolkit::Rect& window);
// The texts of its drawing (those of its inactive controls are held to no contrast).
std::vector<Fault> checkTexts(const std::vector<toolkit::TextRun>& runs, const toolkit::ScreenParts& screen);

}  // namespace app::gallery
