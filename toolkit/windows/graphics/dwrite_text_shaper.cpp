/*
 * Measures text and builds one-line DirectWrite layouts for it, with estimates from the font size
 * where DirectWrite or a font is missing. A style is first resolved to a family and a format key,
 * which lead to the cached formats, per-em metrics and recent line layouts. measure goes through
 * layoutLine and so shares the kept layouts, while caretOffsets makes one of its own. mutex_
 * guards these caches and the private fonts, and nested calls take it again. Loading private fonts
 * empties the caches, since a name may then resolve differently.
 */
#include "toolkit/windows/graphics/dwrite_text_shaper.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/win32/wide_text.h"
#include "toolkit/windows/graphics/private_fonts.h"

namespace toolkit::windows {

namespace {

constexpr float kUnbounded = 1.0e6f;

// Estimated memory of a kept layout: its key and DirectWrite's glyph runs, per byte of text.
std::size_t EstimatedBytes(const std::string& key) { return 2048 + key.size() * 48; }

// Emoji, pictographs, dingbats, arrows and the joiners and selectors between them.
constexpr DWRITE_UNICODE_RANGE kEmojiRanges[] = {
    {0x200D, 0x200D}, {0x2190, 0x21FF}, {0x2300, 0x23FF}, {0x2460, 0x24FF}, {0x25A0, 0x27BF},
    {0x2900, 0x297F}, {0x2B00, 0x2BFF}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3299},
    {0xFE00, 0xFE0F}, {0x1F000, 0x1FAFF}, {0xE0020, 0xE007F},
};

// The resolved family is part of the key, so styles that fall back to the same font can share a
// layout. The text goes last and needs no escaping. Arial at weight 400, upright, size 13.5 starts
// with "Arial", a separator and "400n13.500000/", since std::to_string writes six decimals.
std::string lineKey(std::string_view utf8, const TextStyle& style, const std::wstring& family) {
  std::string key;
  key.reserve(utf8.size() + family.size() * 2 + 48);
  key += quorvel::Utf8FromWide(family);
  key += '\x1f';
  key += std::to_string(style.fontWeight);
  key += style.italic ? 'i' : 'n';
  key += std::to_string(style.fontSize);
  key += '/';
  key += std::to_string(style.letterSpacing);
  key += '\x1f';
  key.append(utf8);
  return key;
}

}  // namespace

std::vector<std::string> DWriteTextShaper::DefaultFamilies() {
  return {"Segoe UI", "Tahoma", "Arial", "Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans", "Noto Sans"};
}

std::vector<std::string> DWriteTextShaper::DefaultEmojiFamilies() {
  return {"Segoe UI Emoji", "Segoe UI Symbol", "Noto Color Emoji", "Symbola", "DejaVu Sans"};
}

bool DWriteTextShaper::FormatKey::operator<(const FormatKey& o) const {
  return std::tie(family, weight, italic, size) < std::tie(o.family, o.weight, o.italic, o.size);
}

DWriteTextShaper::DWriteTextShaper(std::vector<std::string> families, std::vector<std::string> emojiFamilies)
    : factory_(DWriteFactory()) {
  if (!factory_) return;
  factory_->GetSystemFontCollection(&fonts_, FALSE);
  for (auto& family : families) {
    if (hasFamily(family)) families_.push_back(family);
  }
  if (!families_.empty()) {
    defaultFamily_ = families_.front();
  } else if (fonts_ && fonts_->GetFontFamilyCount() > 0) {
    // None of the wanted families: the first one the system has.
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    UINT32 length = 0;
    if (SUCCEEDED(fonts_->GetFontFamily(0, &family)) && SUCCEEDED(family->GetFamilyNames(&names)) &&
        SUCCEEDED(names->GetStringLength(0, &length))) {
      std::wstring name(length + 1, L'\0');
      if (SUCCEEDED(names->GetString(0, name.data(), length + 1))) {
        name.resize(length);
        defaultFamily_ = quorvel::Utf8FromWide(name);
      }
    }
  }
  if (defaultFamily_.empty()) defaultFamily_ = families.empty() ? "Segoe UI" : families.front();

  // Emoji and symbols from the first installed emoji families, everything else as the system
  // falls back.
  ComPtr<IDWriteFactory2> factory2;
  // From here on a failure leaves fallback_ null, and makeLayout then keeps DirectWrite's own
  // fallback.
  if (FAILED(factory_->QueryInterface(IID_PPV_ARGS(&factory2)))) return;
  ComPtr<IDWriteFontFallbackBuilder> builder;
  if (FAILED(factory2->CreateFontFallbackBuilder(&builder))) return;
  std::vector<std::wstring> emoji;
  for (auto& family : emojiFamilies) {
    if (hasFamily(family)) emoji.push_back(quorvel::WideFromUtf8(family));
  }
  if (!emoji.empty()) {
    std::vector<const WCHAR*> names;
    // The pointers reach into the strings of `emoji`, which must not change until AddMapping has
    // run.
    for (auto& name : emoji) names.push_back(name.c_str());
    builder->AddMapping(kEmojiRanges, UINT32(std::size(kEmojiRanges)), names.data(), UINT32(names.size()), fonts_.Get());
  }
  ComPtr<IDWriteFontFallback> system;
  // Added after the emoji mapping because earlier mappings win; the other way round the system's
  // choice would come first for emoji as well.
  if (SUCCEEDED(factory2->GetSystemFontFallback(&system)) && system) builder->AddMappings(system.Get());
  ComPtr<IDWriteFontFallback> built;
  if (SUCCEEDED(builder->CreateFontFallback(&built))) fallback_ = built;
}

DWriteTextShaper::~DWriteTextShaper() = default;

namespace {

DWriteTextShaper& SharedInstance() {
  static DWriteTextShaper* const instance = new DWriteTextShaper();  // lives with the process
  return *instance;
}

// Null collections and empty names count as not found, so callers may pass private_ before any
// fonts are loaded. `index` is written only on success.
bool CollectionHas(IDWriteFontCollection* collection, const std::wstring& family, UINT32* index = nullptr) {
  UINT32 found = 0;
  BOOL exists = FALSE;
  if (collection == nullptr || family.empty() || FAILED(collection->FindFamilyName(family.c_str(), &found, &exists)) ||
      !exists) {
    return false;
  }
  if (index != nullptr) *index = found;
  return true;
}

}  // namespace

const DWriteTextShaper& DWriteTextShaper::shared() { return SharedInstance(); }

std::size_t DWriteTextShaper::LoadPrivateFonts(const std::vector<std::filesystem::path>& files) {
  return SharedInstance().addPrivateFonts(files);
}

std::size_t DWriteTextShaper::addPrivateFonts(const std::vector<std::filesystem::path>& files) {
  if (!factory_ || files.empty()) return 0;
  std::vector<std::filesystem::path> all;
  {
    std::lock_guard lock(mutex_);
    all = privateFiles_;
  }
  all.insert(all.end(), files.begin(), files.end());
  // Old and new files are loaded together, since the result replaces private_ as a whole; the
  // loading runs outside the lock. On failure no member has been changed yet.
  ComPtr<IDWriteFontCollection> collection = LoadPrivateFontCollection(factory_, all);
  if (!collection) return 0;
  std::lock_guard lock(mutex_);
  privateFiles_ = std::move(all);
  private_ = collection;
  // Families resolve afresh against the new fonts.
  formats_.clear();
  metrics_.clear();
  resolved_.clear();
  // Goes before recent_, whose strings its keys point into.
  recentIndex_.clear();
  recent_.clear();
  recentBytes_ = 0;
  TextShaper::measurementsChanged();
  return collection->GetFontFamilyCount();
}

ComPtr<IDWriteFontCollection> DWriteTextShaper::collectionFor(const std::wstring& family) const {
  std::lock_guard lock(mutex_);
  if (private_ && CollectionHas(private_.Get(), family)) return private_;
  return fonts_;
}

bool DWriteTextShaper::hasPrivateFamily(const std::string& family) const {
  std::lock_guard lock(mutex_);
  return CollectionHas(private_.Get(), quorvel::WideFromUtf8(family));
}

bool DWriteTextShaper::hasFamily(const std::string& family) const {
  if (family.empty()) return false;
  return hasPrivateFamily(family) || CollectionHas(fonts_.Get(), quorvel::WideFromUtf8(family));
}

std::string DWriteTextShaper::resolveFamily(const std::string& requested) const {
  if (requested.empty()) return defaultFamily_;
  {
    std::lock_guard lock(mutex_);
    auto it = resolved_.find(requested);
    if (it != resolved_.end()) return it->second;
  }
  // A missing name is remembered with the default family, so that it is not searched for again
  // with every line until new private fonts clear the map.
  std::string family = hasFamily(requested) ? requested : defaultFamily_;
  std::lock_guard lock(mutex_);
  resolved_[requested] = family;
  return family;
}

// Clamps weight and size to what CreateTextFormat accepts: a weight of 0 becomes 1, a size of 0
// becomes 0.1.
DWriteTextShaper::FormatKey DWriteTextShaper::keyFor(const TextStyle& style) const {
  return {quorvel::WideFromUtf8(resolveFamily(style.fontFamily)), std::clamp(style.fontWeight, 1, 999), style.italic,
          float(std::max(style.fontSize, 0.1))};
}

// Call with mutex_ held, and use the result while it is: the map owns the format, and
// addPrivateFonts clears the map. Failures are not stored, so the next call tries again.
IDWriteTextFormat* DWriteTextShaper::formatFor(const FormatKey& key) const {
  auto it = formats_.find(key);
  if (it != formats_.end()) return it->second.Get();
  ComPtr<IDWriteTextFormat> format;
  if (FAILED(factory_->CreateTextFormat(key.family.c_str(), collectionFor(key.family).Get(), DWRITE_FONT_WEIGHT(key.weight),
                                        key.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                        DWRITE_FONT_STRETCH_NORMAL, key.size, L"", &format))) {
    return nullptr;
  }
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
  return formats_.emplace(key, format).first->second.Get();
}

ComPtr<IDWriteTextLayout> DWriteTextShaper::makeLayout(const std::wstring& text, const TextStyle& style) const {
  IDWriteTextFormat* format = formatFor(keyFor(style));
  ComPtr<IDWriteTextLayout> layout;
  if (!format || FAILED(factory_->CreateTextLayout(text.c_str(), UINT32(text.size()), format, kUnbounded, kUnbounded,
                                                   &layout))) {
    return nullptr;
  }
  const DWRITE_TEXT_RANGE all{0, UINT32(text.size())};
  // Without contextual alternates: Inter would show the x of "1x2" (in addresses, ids) as a sign.
  ComPtr<IDWriteTypography> typography;
  if (SUCCEEDED(factory_->CreateTypography(&typography)) &&
      SUCCEEDED(typography->AddFontFeature({DWRITE_FONT_FEATURE_TAG_CONTEXTUAL_ALTERNATES, 0}))) {
    layout->SetTypography(typography.Get(), all);
  }
  if (style.letterSpacing != 0) {
    ComPtr<IDWriteTextLayout1> layout1;
    // The spacing trails each cluster, the last one included: 2 on "ab" widens the line by 4, as
    // the estimate in measure also counts it.
    if (SUCCEEDED(layout.As(&layout1))) layout1->SetCharacterSpacing(0, FLOAT(style.letterSpacing), 0, all);
  }
  if (fallback_) {
    ComPtr<IDWriteTextLayout2> layout2;
    if (SUCCEEDED(layout.As(&layout2))) layout2->SetFontFallback(fallback_.Get());
  }
  return layout;
}

DWriteTextShaper::Line DWriteTextShaper::layoutLine(std::string_view utf8, const TextStyle& style) const {
  if (!factory_) return {};
  FormatKey key = keyFor(style);
  std::string cacheKey = lineKey(utf8, style, key.family);
  // Held through makeLayout and metrics, which lock again in resolveFamily and collectionFor; a
  // mutex that is not recursive would deadlock here.
  std::lock_guard lock(mutex_);
  if (auto hit = recentIndex_.find(cacheKey); hit != recentIndex_.end()) {
    // Moving the node leaves its iterator and its key string in place, so the index stays valid.
    recent_.splice(recent_.begin(), recent_, hit->second);
    return hit->second->line;
  }
  Line line;
  line.layout = makeLayout(quorvel::WideFromUtf8(utf8), style);
  if (!line.layout) return {};
  DWRITE_TEXT_METRICS textMetrics{};
  if (SUCCEEDED(line.layout->GetMetrics(&textMetrics))) line.width = textMetrics.widthIncludingTrailingWhitespace;
  DWRITE_LINE_METRICS lineMetrics{};
  UINT32 lineCount = 0;
  // Room for one line only: text with a line break in it has two, the call fails, and the style's
  // ascent serves as baseline.
  if (SUCCEEDED(line.layout->GetLineMetrics(&lineMetrics, 1, &lineCount)) && lineCount >= 1) {
    line.baseline = lineMetrics.baseline;
  } else {
    line.baseline = metrics(style).ascent;
  }
  keep(std::move(cacheKey), line);
  return line;
}

void DWriteTextShaper::keep(std::string key, const Line& line) const {
  // Comes to 2048 plus 48 per key byte, so keys above 131029 bytes exceed a quarter of the 24 MiB
  // and are not kept. Taken before the key is moved away.
  const std::size_t bytes = EstimatedBytes(key);
  if (bytes > kKeptLayoutBytes / 4) return;
  while (!recent_.empty() && recentBytes_ + bytes > kKeptLayoutBytes) {
    // Erased while the list entry still holds the string that the index key views.
    recentIndex_.erase(recent_.back().key);
    recentBytes_ -= recent_.back().bytes;
    recent_.pop_back();
  }
  recent_.push_front({std::move(key), line, bytes});
  // Keyed by the string inside the list node, as `key` has been moved from; list nodes do not
  // move, so the view lasts as long as the entry.
  recentIndex_[recent_.front().key] = recent_.begin();
  recentBytes_ += bytes;
}

std::size_t DWriteTextShaper::keptLayoutBytes() const {
  std::lock_guard lock(mutex_);
  return recentBytes_;
}

double DWriteTextShaper::measure(std::string_view utf8, const TextStyle& style) const {
  if (utf8.empty()) return 0;
  // codePointStarts has one entry more than there are code points, hence the - 1. Ten of them at
  // size 20 with spacing 1 give 10 * (11 + 1) = 120.
  if (!factory_) return double(codePointStarts(utf8).size() - 1) * (style.fontSize * 0.55 + style.letterSpacing);
  return layoutLine(utf8, style).width;
}

std::vector<double> DWriteTextShaper::caretOffsets(std::string_view utf8, const TextStyle& style) const {
  const std::vector<std::size_t> starts = codePointStarts(utf8);
  if (utf8.empty() || !factory_) return TextShaper::caretOffsets(utf8, style);
  const std::wstring text = quorvel::WideFromUtf8(utf8);
  ComPtr<IDWriteTextLayout> layout;
  {
    std::lock_guard lock(mutex_);
    layout = makeLayout(text, style);
  }
  UINT32 count = 0;
  // This call asks only for the number of clusters, and its failure for want of a buffer is
  // expected; without a layout the count stays 0 and the base class answers.
  if (layout) layout->GetClusterMetrics(nullptr, 0, &count);
  std::vector<DWRITE_CLUSTER_METRICS> clusters(count);
  if (count == 0 || FAILED(layout->GetClusterMetrics(clusters.data(), count, &count))) {
    return TextShaper::caretOffsets(utf8, style);
  }
  // The leading edge of every UTF-16 unit; a cluster of several (a ligature, a surrogate pair,
  // joined emoji) shares its width out evenly.
  std::vector<double> edges(text.size() + 1, 0);
  std::size_t unit = 0;
  double x = 0;
  for (const DWRITE_CLUSTER_METRICS& cluster : clusters) {
    for (UINT16 k = 0; k < cluster.length && unit < text.size(); ++k, ++unit) {
      // A cluster 12 wide made of two units at x = 30 gives edges at 30 and 36.
      edges[unit] = x + double(cluster.width) * k / cluster.length;
    }
    x += cluster.width;
  }
  for (; unit <= text.size(); ++unit) edges[unit] = x;
  // Code points of four UTF-8 bytes take two UTF-16 units, all others one.
  std::vector<double> offsets(starts.size(), 0);
  unit = 0;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    // "a", an emoji of four bytes and "b" start at bytes 0, 1 and 5 but at units 0, 1 and 3, which
    // is where edges is read.
    offsets[k] = edges[std::min(unit, text.size())];
    unit += starts[k + 1] - starts[k] == 4 ? 2 : 1;
  }
  offsets.back() = x;
  // Keeps carets from stepping back: 0, 10, 8 becomes 0, 10, 10.
  for (std::size_t k = 1; k < offsets.size(); ++k) offsets[k] = std::max(offsets[k], offsets[k - 1]);
  return offsets;
}

FontMetrics DWriteTextShaper::metrics(const TextStyle& style) const {
  const FontMetrics approximate{style.fontSize * 0.9, style.fontSize * 0.25};
  if (!factory_ || !fonts_) return approximate;
  FormatKey key = keyFor(style);
  key.size = 1;  // metrics scale with the size
  {
    std::lock_guard lock(mutex_);
    if (auto it = metrics_.find(key); it != metrics_.end()) {
      return {it->second.ascent * style.fontSize, it->second.descent * style.fontSize};
    }
  }
  UINT32 index = 0;
  const ComPtr<IDWriteFontCollection> collection = collectionFor(key.family);
  ComPtr<IDWriteFontFamily> family;
  ComPtr<IDWriteFont> font;
  if (!CollectionHas(collection.Get(), key.family, &index) || FAILED(collection->GetFontFamily(index, &family)) ||
      FAILED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT(key.weight), DWRITE_FONT_STRETCH_NORMAL,
                                          key.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &font))) {
    return approximate;
  }
  DWRITE_FONT_METRICS m{};
  font->GetMetrics(&m);
  if (m.designUnitsPerEm == 0) return approximate;
  // Kept per em and scaled by the caller's size: an ascent of 1536 in 2048 units is 0.75, or 12 at
  // size 16.
  FontMetrics perEm{double(m.ascent) / m.designUnitsPerEm, double(m.descent) / m.designUnitsPerEm};
  std::lock_guard lock(mutex_);
  metrics_[key] = perEm;
  return {perEm.ascent * style.fontSize, perEm.descent * style.fontSize};
}

}  // namespace toolkit::windows
