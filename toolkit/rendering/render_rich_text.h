#pragma once

#include <string>
#include <vector>

#include "toolkit/rendering/render_box.h"
#include "toolkit/rendering/text.h"

namespace toolkit {

// Text of several styles with inline boxes (the children, in order), broken into lines at
// spaces. Inline boxes are centred on their line. With maxLines the last kept line ends in an
// ellipsis when text was cut and overflow is ellipsis.
class RenderRichParagraph : public RenderBox {
 public:
  struct Run {
    std::string text;
    TextStyle style;
    bool placeholder = false;  // one child box in place of text
  };
  std::vector<Run> runs;
  int maxLines = 0;
  TextOverflow overflow = TextOverflow::clip;
  TextAlign align = TextAlign::left;

  // A piece of text placed on a line.
  struct Fragment {
    std::string text;
    TextStyle style;
    Rect rect;
  };
  const std::vector<Fragment>& fragments() const { return fragments_; }
  bool didExceedMaxLines() const { return exceeded_; }
  std::string plainText() const;

  void paint(Canvas& canvas, Offset offset) override;
  bool hitTestSelf(Offset) override { return true; }

 protected:
  Size performLayout(const BoxConstraints& constraints) override;

 private:
  std::vector<Fragment> fragments_;
  bool exceeded_ = false;
};

}  // namespace toolkit
