// Widget trees and drawings rendered into PNG files (by the toolkit's rasterizer, or by Direct2D on a
// WIC bitmap), for tests and screenshots. Frames run on virtual time, so what is drawn does not
// depend on the machine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/async/event_loop.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/raster/software_canvas.h"
#include "toolkit/rendering/canvas.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/framework.h"
#include "toolkit/widgets/media_query.h"

namespace toolkit::windows {

struct SnapshotOptions {
  Size logicalSize{800, 600};
  double dpiScale = 1;  // the PNG is logicalSize × dpiScale pixels
  Brightness platformBrightness = Brightness::light;
  Color background = Color(0xFFFFFFFF);
  // Frames are pumped `frameStep` apart until none is scheduled, at most `maxFrames` of them
  // (a tree that animates for ever is drawn as it stands then).
  Duration frameStep{100};
  int maxFrames = 300;
  // Who draws the frame: the toolkit's rasterizer, as a window's software path does, or Direct2D.
  enum class Drawing { raster, direct2d };
  Drawing drawing = Drawing::raster;
};

// A widget tree run the way a snapshot runs it, for callers that drive it between frames (a
// gallery of whole screens): a WidgetsBinding of its own on a virtual-time loop with the
// DirectWrite shaper, both current while the session lives.
class SnapshotSession {
 public:
  explicit SnapshotSession(const SnapshotOptions& options);
  ~SnapshotSession();
  SnapshotSession(const SnapshotSession&) = delete;
  SnapshotSession& operator=(const SnapshotSession&) = delete;

  WidgetsBinding& binding();
  VirtualTimeLoop& loop();
  // Pumps frames as RenderWidgetToPng does; false with `error` set when a build failed.
  bool settle(std::string* error);
  // The current frame into a PNG of the options' size and scale.
  bool writePng(const std::wstring& path, std::string* error);
  // A canvas of the caller's between the frame and the rasterizer (one that records what is drawn):
  // handed the rasterizer's canvas, its glyphs and its pixels' box, it calls `draw` with its own.
  using RasterPass = std::function<void(raster::SoftwareCanvas& canvas, const raster::GlyphSource& glyphs,
                                        const raster::IntRect& surface, const std::function<void(Canvas&)>& draw)>;
  // As writePng, the frame drawn by the rasterizer through `pass`.
  bool writePng(const std::wstring& path, std::string* error, const RasterPass& pass);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Mounts `root` in a WidgetsBinding of its own (current for the call, on a virtual-time loop,
// with the DirectWrite shaper), settles it and writes the frame to `path`. False with `error`
// set when anything failed, errors raised while building included.
bool RenderWidgetToPng(WidgetRef root, const SnapshotOptions& options, const std::wstring& path, std::string* error);
bool RenderWidgetToPng(WidgetRef root, Size logicalSize, double dpiScale, const std::wstring& path, std::string* error);

// One drawing of `logicalSize` logical pixels into a PNG, through Direct2D.
bool RenderCanvasToPng(const std::function<void(Canvas&)>& paint, Size logicalSize, double dpiScale,
                       const std::wstring& path, std::string* error, Color background = Color(0xFFFFFFFF));

}  // namespace toolkit::windows
