// Text measured (and, through D2DCanvas, drawn) with DirectWrite. A style's family is used when
// the application's own fonts or the system have it, else the first installed family of the
// fallback list; characters the chosen font lacks (emoji, symbols) come from the fallback fonts
// and the system's font fallback.
#pragma once

#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "toolkit/rendering/text.h"
#include "toolkit/windows/graphics/graphics_factories.h"

#include <dwrite_2.h>

namespace toolkit::windows {

class DWriteTextShaper : public TextShaper {
 public:
  // Tried in order for styles without a family or with one the system lacks.
  static std::vector<std::string> DefaultFamilies();
  // Tried in order for emoji and symbols.
  static std::vector<std::string> DefaultEmojiFamilies();

  explicit DWriteTextShaper(std::vector<std::string> families = DefaultFamilies(),
                            std::vector<std::string> emojiFamilies = DefaultEmojiFamilies());
  ~DWriteTextShaper() override;
  DWriteTextShaper(const DWriteTextShaper&) = delete;
  DWriteTextShaper& operator=(const DWriteTextShaper&) = delete;

  // One shared instance for the process (made on first use).
  static const DWriteTextShaper& shared();
  // Font files of the application's own join the shared instance's families, for this process
  // only (they are not installed). Returns how many families they hold now; 0 leaves it as it was.
  static std::size_t LoadPrivateFonts(const std::vector<std::filesystem::path>& files);

  double measure(std::string_view utf8, const TextStyle& style) const override;
  FontMetrics metrics(const TextStyle& style) const override;
  std::vector<double> caretOffsets(std::string_view utf8, const TextStyle& style) const override;

  // What the kept layouts may hold at most, in bytes as estimated from their texts; a layout
  // larger than a quarter of it is made for its caller and not kept.
  static constexpr std::size_t kKeptLayoutBytes = std::size_t(24) << 20;
  std::size_t keptLayoutBytes() const;

  // A one-line layout of `utf8` in `style` (no wrapping), and the distance from its top to its
  // baseline. Null without DirectWrite.
  struct Line {
    ComPtr<IDWriteTextLayout> layout;
    double baseline = 0;
    double width = 0;
  };
  Line layoutLine(std::string_view utf8, const TextStyle& style) const;

  // The family text in `style` is drawn with; empty when the system has no fonts at all.
  std::string resolveFamily(const std::string& requested) const;
  bool hasFamily(const std::string& family) const;
  // Whether the family comes from the application's own font files.
  bool hasPrivateFamily(const std::string& family) const;
  bool available() const { return factory_ != nullptr; }

 private:
  struct FormatKey {
    std::wstring family;
    int weight;
    bool italic;
    float size;
    bool operator<(const FormatKey& o) const;
  };
  FormatKey keyFor(const TextStyle& style) const;
  IDWriteTextFormat* formatFor(const FormatKey& key) const;
  // A layout of `text` in `style` as every line of it is drawn (no wrapping, letter spacing,
  // fallback fonts); null when DirectWrite fails.
  ComPtr<IDWriteTextLayout> makeLayout(const std::wstring& text, const TextStyle& style) const;
  void keep(std::string key, const Line& line) const;
  // The application's own collection when it holds the family, else the system's.
  ComPtr<IDWriteFontCollection> collectionFor(const std::wstring& family) const;
  std::size_t addPrivateFonts(const std::vector<std::filesystem::path>& files);

  IDWriteFactory* factory_ = nullptr;
  ComPtr<IDWriteFontCollection> fonts_;
  ComPtr<IDWriteFontCollection> private_;  // under mutex_
  std::vector<std::filesystem::path> privateFiles_;
  ComPtr<IDWriteFontFallback> fallback_;
  std::vector<std::string> families_;
  std::string defaultFamily_;

  mutable std::recursive_mutex mutex_;
  mutable std::map<FormatKey, ComPtr<IDWriteTextFormat>> formats_;
  mutable std::map<FormatKey, FontMetrics> metrics_;
  mutable std::map<std::string, std::string> resolved_;
  // Recently laid out lines, the most recent first, within kKeptLayoutBytes: text is measured
  // line by line while it is broken and drawn with the same lines.
  struct Kept {
    std::string key;
    Line line;
    std::size_t bytes = 0;
  };
  mutable std::list<Kept> recent_;
  mutable std::unordered_map<std::string_view, std::list<Kept>::iterator> recentIndex_;
  mutable std::size_t recentBytes_ = 0;
};

}  // namespace toolkit::windows
