// A screen at rest as its element and render trees hold it, for checks of what lies over what:
// its floating buttons, its modal barriers, its controls with what each shows, and the areas of
// its inactive controls. Boxes are in logical pixels of the window, cut to the clips around them;
// `order` is the paint order (later ones are drawn over earlier ones).
#pragma once

#include <string>
#include <vector>

#include "toolkit/rendering/geometry.h"
#include "toolkit/widgets/framework.h"

namespace toolkit {

// A control: a box that answers a tap, with what it shows (the ink of its texts, its icons and
// images, its drawings).
struct ControlBoxes {
  struct Shown {
    Rect box;
    std::string what;  // "the text \"Delete\"", "the icon \"delete\"", ...
  };
  std::string label;  // quoted: its tooltip or semantic label, else its first text; may be empty
  Rect hitBox;
  std::vector<Shown> shown;
};

struct ScreenControl : ControlBoxes {
  int order = 0;
  int parent = -1;              // the control it lies in
  bool aroundFloating = false;  // a floating button lies in it
};

struct FloatingButton {
  Rect box;
  std::string label;  // "\"Add rule\"", "with the icon \"add\"", or empty
  int order = 0;
};

struct ModalBarrierBox {
  Rect box;
  int order = 0;
};

struct ScreenParts {
  std::vector<FloatingButton> floatingButtons;
  std::vector<ModalBarrierBox> barriers;  // the coloured ones
  std::vector<ScreenControl> controls;
  std::vector<Rect> inactive;  // what controls marked not enabled take up
};

// Reads the onstage part of the tree under `root`.
ScreenParts readScreen(Element& root);

}  // namespace toolkit
