/*
 * Lets DirectWrite lay out its drawing calls and passes each glyph run to a callback instead of
 * painting it. DrawGlyphRuns() puts a collector on the stack and gives it to the layout's Draw,
 * which asks it for the transform and scale, then calls it back run by run. All of this happens
 * before DrawGlyphRuns() returns.
 */
#include "toolkit/windows/graphics/dwrite_glyph_runs.h"

namespace toolkit::windows {

namespace {

// Lives on the stack for one IDWriteTextLayout::Draw; DirectWrite holds it no longer.
class GlyphRunCollector final : public IDWriteTextRenderer {
 public:
  // Keeps references only, so the transform and the callback must outlive the collector.
  GlyphRunCollector(const raster::DeviceTransform& toDevice, const std::function<void(const GlyphRunAt&)>& each)
      : toDevice_(toDevice), each_(each) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    // The three interfaces form a single chain of inheritance, so one pointer serves them all.
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDWritePixelSnapping)) ||
        IsEqualIID(id, __uuidof(IDWriteTextRenderer))) {
      *object = static_cast<IDWriteTextRenderer*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Reaching zero deletes nothing, since the collector is a stack object; the count only satisfies
  // COM.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }

  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, WINBOOL* disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  // DirectWrite snaps to device pixels through the transform, then the pixels per DIP.
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override {
    // The vertical scale is reported as pixels per DIP and divided out of the matrix, so it must
    // not be zero. Scales of 1.5 with offsets 3 and 6 give 1.5 pixels per DIP and a matrix with
    // scale 1 and offsets 2 and 4.
    const double dip = toDevice_.sy;
    *transform = {FLOAT(toDevice_.sx / dip), 0, 0, 1, FLOAT(toDevice_.tx / dip), FLOAT(toDevice_.ty / dip)};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixelsPerDip) override {
    *pixelsPerDip = FLOAT(toDevice_.sy);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                         const DWRITE_GLYPH_RUN_DESCRIPTION* description, IUnknown*) override {
    // The run is passed on by reference to DirectWrite's data, so the callback must use or copy it
    // before it returns.
    if (run != nullptr) each_(GlyphRunAt{x, y, *run, description});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
    // Success without drawing lets the layout carry on; a failure code would end its Draw early.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, WINBOOL, WINBOOL,
                                             IUnknown*) override {
    return S_OK;
  }

 private:
  const raster::DeviceTransform& toDevice_;
  const std::function<void(const GlyphRunAt&)>& each_;
  ULONG references_ = 1;
};

}  // namespace

HRESULT DrawGlyphRuns(IDWriteTextLayout* layout, float x, float y, const raster::DeviceTransform& toDevice,
                      const std::function<void(const GlyphRunAt&)>& each) {
  if (layout == nullptr) return E_POINTER;
  GlyphRunCollector collector(toDevice, each);
  return layout->Draw(nullptr, &collector, x, y);
}

}  // namespace toolkit::windows
