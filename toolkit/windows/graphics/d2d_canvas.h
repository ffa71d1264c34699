// The toolkit's Canvas on a Direct2D render target, in logical pixels (the target's DPI maps
// them to device pixels). Draw between the target's BeginDraw and EndDraw; finish() (or the
// destructor) closes clips and layers still open.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "toolkit/rendering/canvas.h"
#include "toolkit/rendering/image.h"
#include "toolkit/windows/graphics/d2d_geometries.h"
#include "toolkit/windows/graphics/d2d_offscreens.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/graphics_factories.h"

namespace toolkit::windows {

// Images uploaded to one render target, kept per decoded pixels while those live.
class D2DBitmapCache {
 public:
  // Null when the pixels are unusable or the target refuses them.
  ID2D1Bitmap* bitmapFor(ID2D1RenderTarget* target, const std::shared_ptr<const ImagePixels>& pixels);
  void clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const ImagePixels> pixels;
    ComPtr<ID2D1Bitmap> bitmap;
  };
  ID2D1RenderTarget* target_ = nullptr;
  std::unordered_map<const ImagePixels*, Entry> entries_;
};

class D2DCanvas : public Canvas {
 public:
  // `shaper`: the one text was laid out with (null: the current shaper if it is a DirectWrite
  // one, else the shared one). `bitmaps`, `offscreens` and `geometries`: kept across frames
  // (null: the canvas's own).
  explicit D2DCanvas(ID2D1RenderTarget* target, const DWriteTextShaper* shaper = nullptr,
                     D2DBitmapCache* bitmaps = nullptr, D2DOffscreens* offscreens = nullptr,
                     D2DGeometries* geometries = nullptr);
  ~D2DCanvas() override;
  D2DCanvas(const D2DCanvas&) = delete;
  D2DCanvas& operator=(const D2DCanvas&) = delete;

  void finish();
  // The frame draws only `area` (root DIPs; the caller clips the target to it): calls that reach
  // wholly outside it are left out, and offscreens draw only within it.
  void setDrawnArea(const Rect& area) { drawnArea_ = area; }
  std::optional<Rect> drawnArea() const override { return drawnArea_; }

  // Whether the system's Direct2D composites layers (some implementations ignore them); when
  // not, opacity layers and rounded clips are drawn through offscreen bitmaps instead.
  static bool nativeLayersWork();
  // Whether gradient brushes honour their stops' transparency (Wine's add their colours whole).
  static bool gradientAlphaWorks();
  // The soft fills' steps drawn so far (shadows and blurred shapes are drawn as such steps).
  int softStepsDrawn() const { return softStepsDrawn_; }
  // The offscreens drawn through so far.
  int offscreensDrawn() const { return offscreensDrawn_; }

  void save() override;
  void restore() override;
  void saveLayer(double opacity) override;
  void translate(double dx, double dy) override;
  void scale(double sx, double sy) override;
  void clipRect(const Rect& rect) override;
  void clipRRect(const RRect& rrect) override;
  void drawRect(const Rect& rect, const Paint& paint) override;
  void drawRRect(const RRect& rrect, const Paint& paint) override;
  void drawCircle(Offset center, double radius, const Paint& paint) override;
  void drawLine(Offset from, Offset to, const Paint& paint) override;
  void drawPath(const Path& path, const Paint& paint) override;
  void drawShadow(const RRect& rrect, const BoxShadow& shadow) override;
  void drawImage(const ImageRef& image, const Rect& destination, double opacity) override;
  void drawText(const TextLayout& layout, Offset topLeft) override;

 private:
  // roundedClip: a rounded clip that, where layers are drawn through offscreens, clips to its
  // rectangle only while what is drawn stays clear of its corners (and of any edge off the
  // device pixels); the first drawing that reaches further turns it into an offscreen.
  enum class Push { clip, layer, offscreen, roundedClip };
  struct Pushed {
    Push kind;
    ComPtr<ID2D1Layer> layer;
    // clip and roundedClip: the rectangle clipped to, on the root target in DIPs (offscreen: the
    // area it covers there).
    Rect clipOnRoot;
    // roundedClip: its shape (in the coordinates of `maskTransform`), and on the root target with
    // its radii as drawn; the edges that fall between device pixels keep a margin.
    RRect rounded;
    RRect roundedOnRoot;
    EdgeInsets edgeMargins;
    // offscreen: drawn into `offscreen` (a kept one, as large as the root and aligned with it)
    // within `pixels`, then composited onto `parent` over `bounds` (the same area in DIPs of the
    // root target), through `mask` (in the coordinates of `maskTransform`) if there is one.
    ComPtr<ID2D1BitmapRenderTarget> offscreen;
    ID2D1RenderTarget* parent = nullptr;
    D2D1_MATRIX_3X2_F parentOrigin{};
    D2D1_RECT_F bounds{};
    D2D1_RECT_F pixels{};
    D2D1_MATRIX_3X2_F placed{};  // the offscreen's pixels (at 96 DPI) to root DIPs
    ComPtr<ID2D1Geometry> mask;
    D2D1_MATRIX_3X2_F maskTransform{};
    float opacity = 1;
  };
  struct Saved {
    D2D1_MATRIX_3X2_F transform;
    std::size_t pushes;
  };
  // An offscreen for what follows, over `localBounds` (null: the whole target) in the coordinates
  // of `at`; false when none can be made.
  bool pushOffscreen(const Rect* localBounds, ComPtr<ID2D1Geometry> mask, float opacity, const D2D1_MATRIX_3X2_F& at);
  std::optional<Pushed> beginOffscreen(const Rect* localBounds, ComPtr<ID2D1Geometry> mask, float opacity,
                                       const D2D1_MATRIX_3X2_F& at);
  // The root DIPs that `localBounds` (null: the whole target) covers under `at`.
  Rect onRoot(const Rect* localBounds, const D2D1_MATRIX_3X2_F& at) const;
  void pushClip(Pushed clip);
  void pushAxisAlignedClip(const Rect& onRoot);
  // A drawing that reaches `reach` (local) is about to be made: rounded clips it would reach past
  // become offscreens first. True when it lies wholly outside the drawn area (then it is skipped).
  bool prepareToDraw(const Rect& reach);
  // Makes rounded clips among pushes_[0, end) that a drawing over `area` (root DIPs) would reach
  // past into offscreens, outermost first.
  void promoteClipsReaching(const Rect& area, std::size_t end);
  void promote(std::size_t index);
  void composite(Pushed& pushed);
  ID2D1Brush* brushFor(const Paint& paint, const Rect& bounds);
  ID2D1Brush* solid(Color color);
  ID2D1StrokeStyle* strokeStyle(StrokeCap cap);
  void fillOrStroke(ID2D1Geometry* geometry, const Paint& paint, const Rect& bounds);
  // Steps wholly under `hiddenUnder` (an opaque fill drawn next) are left out.
  void softFill(const RRect& rrect, Color color, double blur, const RRect* hiddenUnder = nullptr);
  // A shadow is held until the next call: when that is the opaque fill of its box, the shadow's
  // steps that fill would hide are not drawn. Every call but those fills draws it first.
  void drawHeldShadow(const RRect* opaqueFillNext = nullptr);
  // A radial gradient over a circle as nested discs a device pixel apart, each adding what the
  // gradient adds at its edge: for renderers whose gradient brushes drop the stops' alpha.
  void ringFill(Offset center, double radius, const RadialGradient& gradient);
  // The discs of a ring fill onto `into`, around `center` in its units, `unit` of them a pixel.
  void drawRings(ID2D1RenderTarget* into, D2D1_POINT_2F center, double radius, double unit, int rings,
                 const RadialGradient& gradient);
  ComPtr<ID2D1Geometry> rrectGeometry(const RRect& rrect);
  void popTo(std::size_t count);
  void applyTransform();
  // Whether a drawing call's reach (local coordinates) misses the target, or what the clips
  // around it keep, wholly.
  bool outsideClips(const Rect& reach) const;
  // Whether a drawing call's reach (local coordinates) misses the drawn area wholly.
  bool outsideDrawnArea(const Rect& reach) const;

  ID2D1RenderTarget* root_;
  ID2D1RenderTarget* target_;  // the root or the innermost offscreen
  D2D1_MATRIX_3X2_F origin_;   // root DIPs to the current target's
  const DWriteTextShaper& shaper_;
  D2DBitmapCache ownBitmaps_;
  D2DBitmapCache* bitmaps_;
  D2DOffscreens ownOffscreens_;
  D2DOffscreens* offscreens_;
  D2DGeometries ownGeometries_;
  D2DGeometries* geometries_;
  std::size_t offscreenDepth_ = 0;
  int offscreensDrawn_ = 0;
  int roundedClipsOpen_ = 0;
  ComPtr<ID2D1SolidColorBrush> solid_;
  ComPtr<ID2D1LinearGradientBrush> gradient_;
  ComPtr<ID2D1RadialGradientBrush> radial_;
  ComPtr<ID2D1StrokeStyle> strokes_[3];
  D2D1_MATRIX_3X2_F transform_;
  std::vector<Saved> saved_;
  std::vector<Pushed> pushes_;
  std::optional<Rect> drawnArea_;
  struct HeldShadow {
    RRect rrect;
    BoxShadow shadow;
  };
  std::optional<HeldShadow> heldShadow_;
  int softStepsDrawn_ = 0;
};

}  // namespace toolkit::windows
