/*
 * Adapts WindowRenderer to the FrameTarget interface, so AppView can draw through it without
 * knowing the renderer's type. Calls are forwarded unchanged along with their results, and the
 * factory ties one renderer to the given window for the target's lifetime.
 */
#include "toolkit/windows/app_view/app_view.h"

#include "toolkit/windows/graphics/window_renderer.h"

namespace toolkit::windows {
namespace {

class WindowRendererTarget : public FrameTarget {
 public:
  explicit WindowRendererTarget(HWND window) : renderer_(window) {}
  bool Render(const std::function<void(Canvas&)>& paint, double dpiScale, const FrameDamage& damage) override {
    return renderer_.Render(paint, dpiScale, damage);
  }
  void Resize(int widthPx, int heightPx) override { renderer_.Resize(widthPx, heightPx); }
  bool PresentAgain() override { return renderer_.PresentAgain(); }

 private:
  WindowRenderer renderer_;
};

}  // namespace

std::unique_ptr<FrameTarget> MakeWindowRendererTarget(HWND window) {
  return std::make_unique<WindowRendererTarget>(window);
}

}  // namespace toolkit::windows
