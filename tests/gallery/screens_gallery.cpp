// Renders every screen of the application through the Windows renderer into PNG files, light
// and dark, English and Russian, at scale 1 and 1.5, with an index.html that shows them side by
// side. The application runs for real over the fixture world of each entry, and every picture is
// checked (tests/gallery/gallery_checks.h): each fault found is printed with the picture's name.
//   screens_gallery <output folder> [prefix] [--part K/N] [--direct2d]
//     prefix      only the entries whose names start with it
//     --part K/N  only every N-th entry from the K-th on (1 <= K <= N), so that N programs draw all
//                 of them side by side; a part writes no index page
//     --direct2d  draws through Direct2D instead of the rasterizer, to compare the two; the checks
//                 of drawn text need the rasterizer's record and are left out then
// Exits with 1 when a screen fails to render or a check fails, 2 on a wrong command line.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/engine/xray_provider.h"
#include "lib/ui/app/main.h"
#include "lib/ui/providers/theme_provider.h"
#include "lib/ui/shell/image_fetch.h"
#include "tests/gallery/gallery_checks.h"
#include "tests/gallery/gallery_entries.h"
#include "tests/lib/fixtures/fixture_states.h"
#include "toolkit/async/virtual_time_loop.h"
#include "toolkit/material/asset_bundle.h"
#include "toolkit/material/image_cache.h"
#include "toolkit/material/scaffold.h"
#include "toolkit/testing/finders.h"
#include "toolkit/windows/graphics/dwrite_text_shaper.h"
#include "toolkit/windows/graphics/graphics_scope.h"
#include "toolkit/windows/graphics/private_fonts.h"
#include "toolkit/windows/graphics/snapshot.h"

namespace app::gallery {

std::vector<GalleryEntry>& galleryEntries() {
  static std::vector<GalleryEntry> entries;
  return entries;
}

bool addGalleryEntries(std::vector<GalleryEntry> entries) {
  for (GalleryEntry& entry : entries) galleryEntries().push_back(std::move(entry));
  return true;
}

namespace {

toolkit::Element* findShell(toolkit::WidgetsBinding& binding) {
  toolkit::Element* root = binding.rootElement();
  if (root == nullptr) return nullptr;
  auto found = toolkit::find::byType<RootTabsScreen>().evaluate(*root);
  return found.size() == 1 ? found.front() : nullptr;
}

}  // namespace

RootTabsScreenState& GalleryScreen::shell() {
  auto* element = dynamic_cast<toolkit::StatefulElement*>(findShell(binding_));
  if (element == nullptr) throw std::runtime_error("The tab shell is not shown");
  return static_cast<RootTabsScreenState&>(element->state());
}

toolkit::BuildContext& GalleryScreen::page() { return shell().context(); }

void GalleryScreen::showTab(int index) {
  if (shell().currentIndex() != index) shell().onTabTapped(index);
}

void GalleryScreen::finishStartUp() {
  constexpr toolkit::Duration kFrame{100};
  constexpr toolkit::Duration kLimit = std::chrono::minutes(1);
  auto* loop = dynamic_cast<toolkit::VirtualTimeLoop*>(toolkit::EventLoop::current());
  if (loop == nullptr) throw std::logic_error("The gallery runs on virtual time");
  toolkit::ScaffoldMessengerState* messages = toolkit::ScaffoldMessenger::maybeOf(page());
  XrayProvider& xray = page().read<XrayProvider>();
  auto over = [&] {
    const bool messageShown = messages != nullptr && (messages->showingSnackBar() || messages->queuedSnackBars() > 0);
    return !xray.isLoading() && !messageShown;
  };
  for (toolkit::Duration spent{0};; spent += kFrame) {
    binding_.drawFrame();
    loop->runUntilIdle();
    if (over()) break;
    if (spent > kLimit) throw std::runtime_error("The start-up's messages did not end");
    loop->advance(kFrame);
  }
  settle();
}

namespace {

struct GalleryPart {
  size_t index;  // 1-based
  size_t count;
};

std::optional<GalleryPart> parseGalleryPart(const std::wstring& text) {
  size_t index = 0, count = 0;
  wchar_t rest = 0;
  if (std::swscanf(text.c_str(), L"%zu/%zu%lc", &index, &count, &rest) != 2) return std::nullopt;
  if (index < 1 || index > count) return std::nullopt;
  return GalleryPart{index, count};
}

struct Variant {
  const char* theme;  // "light" or "dark"
  const char* language;
  double scale;
  std::string suffix() const { return std::string(theme) + "_" + language + "_" + (scale == 1 ? "1x" : "1.5x"); }
};

constexpr toolkit::Size kWindow{450, 700};

std::string pictureName(const GalleryEntry& entry, const Variant& variant) {
  return entry.name + "_" + variant.suffix() + ".png";
}

// The image cache's fetch for one picture; the cache forgets what it loaded when the picture is done.
class ImageFetchInstalled {
 public:
  explicit ImageFetchInstalled(HttpClientFactory makeClient) {
    toolkit::ImageCache::instance().setFetch(makeImageFetch(std::move(makeClient)));
  }
  ~ImageFetchInstalled() {
    toolkit::ImageCache::instance().clear();
    toolkit::ImageCache::instance().setFetch(nullptr);
  }
  ImageFetchInstalled(const ImageFetchInstalled&) = delete;
  ImageFetchInstalled& operator=(const ImageFetchInstalled&) = delete;
};

// Draws the picture and checks it; `faults` gets what the checks found.
bool render(const GalleryEntry& entry, const Variant& variant, bool direct2d, const std::filesystem::path& file,
            std::string* error, std::vector<Fault>* faults) {
  fixtures::FixtureWorld world;
  // The system's language first: states that store a language choice take it.
  world.platformLocale =
      std::string(variant.language) == "ru" ? toolkit::Locale{"ru", "RU"} : toolkit::Locale{"en", "US"};
  fixtures::applyFixtureState(world, entry.fixtureState);
  toolkit::unawaited(world.store->setString(kThemeModeKey, variant.theme));

  toolkit::windows::SnapshotOptions options;
  options.logicalSize = kWindow;
  options.dpiScale = variant.scale;
  if (direct2d) options.drawing = toolkit::windows::SnapshotOptions::Drawing::direct2d;
  toolkit::windows::SnapshotSession session(options);
  AppEnvironment environment = world.environment();
  // Network images (the servers' flags) come over the world's HTTP, as the application's embedding
  // fetches them over its own.
  ImageFetchInstalled images(environment.services.makeHttpClient);
  toolkit::Future<void> started = app::main(std::move(environment));
  if (!session.settle(error)) return false;
  if (!started.isCompleted() || findShell(session.binding()) == nullptr) {
    *error = "The application did not start";
    return false;
  }
  GalleryScreen screen(session.binding(), world, [&session] {
    std::string failed;
    if (!session.settle(&failed)) throw std::runtime_error(failed);
  });
  try {
    screen.finishStartUp();
    entry.show(screen);
  } catch (const std::exception& e) {
    *error = std::string("Showing the screen failed: ") + e.what();
    return false;
  }
  if (!session.settle(error)) return false;
  const toolkit::Rect window = toolkit::Rect::fromOffsetSize({}, kWindow);
  const toolkit::ScreenParts parts = toolkit::readScreen(*session.binding().rootElement());
  *faults = checkTrees(parts, window);
  std::vector<toolkit::TextRun> runs;
  const bool written = direct2d ? session.writePng(file.wstring(), error) : session.writePng(
      file.wstring(), error,
      [&](toolkit::raster::SoftwareCanvas& canvas, const toolkit::raster::GlyphSource& glyphs,
          const toolkit::raster::IntRect& surface, const std::function<void(toolkit::Canvas&)>& draw) {
        toolkit::TextRunRecorder recorder(canvas, glyphs, variant.scale, surface);
        draw(recorder);
        runs = recorder.takeRuns();
      });
  if (written && !direct2d) {
    for (Fault& fault : checkTexts(runs, parts)) faults->push_back(std::move(fault));
  }
  // The application goes before its world.
  session.binding().runApp(toolkit::SizedBox());
  session.binding().drawFrame();
  session.loop().runUntilIdle();
  return written;
}

void writeIndex(const std::filesystem::path& folder, const std::vector<Variant>& variants) {
  std::ofstream html(folder / "index.html", std::ios::binary);
  html << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Quorvel screens</title>\n"
          "<style>body{font-family:sans-serif;background:#888;margin:16px}h2{margin:24px 0 8px}"
          "table{border-spacing:12px}td{vertical-align:top;text-align:center;font-size:12px}"
          "img{width:"
       << int(kWindow.width)
       << "px;box-shadow:0 2px 8px #0006}</style></head><body>\n"
          "<h1>Quorvel screens</h1>\n";
  for (double scale : {1.0, 1.5}) {
    html << "<h2>Scale " << (scale == 1 ? "1" : "1.5") << "</h2>\n";
    for (const GalleryEntry& entry : galleryEntries()) {
      html << "<h3>" << entry.name << " <small>(" << entry.fixtureState << ")</small></h3>\n<table><tr>";
      for (const Variant& variant : variants) {
        if (variant.scale != scale) continue;
        const std::string name = pictureName(entry, variant);
        html << "<td><img src=\"" << name << "\" alt=\"" << name << "\"><br>" << variant.theme << ", "
             << variant.language << "</td>";
      }
      html << "</tr></table>\n";
    }
  }
  html << "</body></html>\n";
}

}  // namespace
}  // namespace app::gallery

namespace app::gallery {
namespace {

struct Options {
  std::filesystem::path folder;
  std::string prefix;
  std::optional<GalleryPart> part;
  bool direct2d = false;
};

std::optional<Options> parseOptions(int argc, wchar_t** argv) {
  if (argc < 2) return std::nullopt;
  Options options;
  options.folder = argv[1];
  bool prefixSeen = false;
  for (int i = 2; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--part" && i + 1 < argc) {
      options.part = parseGalleryPart(argv[++i]);
      if (!options.part) return std::nullopt;
    } else if (arg == L"--direct2d") {
      options.direct2d = true;
    } else if (!prefixSeen && arg.rfind(L"--", 0) != 0) {
      options.prefix = std::string(arg.begin(), arg.end());
      prefixSeen = true;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Prints the picture's faults; how many there are.
int report(const std::string& picture, const std::vector<Fault>& faults) {
  for (const Fault& fault : faults) {
    std::fprintf(stderr, "%s: %s: %s\n", picture.c_str(), checkName(fault.check), fault.message.c_str());
  }
  return static_cast<int>(faults.size());
}

}  // namespace
}  // namespace app::gallery

int wmain(int argc, wchar_t** argv) {
  using namespace app::gallery;
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: screens_gallery <output folder> [prefix] [--part K/N] [--direct2d]\n"
                         "  (--part wants K/N with 1 <= K <= N)\n");
    return 2;
  }
  std::vector<GalleryEntry>& all = galleryEntries();
  if (!options->prefix.empty()) {
    std::erase_if(all, [&](const GalleryEntry& entry) { return entry.name.rfind(options->prefix, 0) != 0; });
  }
  if (options->part) {
    std::vector<GalleryEntry> mine;
    for (size_t i = options->part->index - 1; i < all.size(); i += options->part->count) mine.push_back(std::move(all[i]));
    all = std::move(mine);
  }
  const std::filesystem::path& folder = options->folder;
  std::error_code made;
  std::filesystem::create_directories(folder, made);

  toolkit::windows::GraphicsScope graphics;
  const std::filesystem::path bin = QUORVEL_BIN_DIR;
  toolkit::windows::DWriteTextShaper::LoadPrivateFonts(toolkit::windows::FontFilesIn(bin / "assets" / "fonts"));
  toolkit::FolderAssetBundle assets(bin);
  toolkit::AssetBundle::setCurrent(&assets);

  std::vector<Variant> variants;
  for (double scale : {1.0, 1.5}) {
    for (const char* theme : {"light", "dark"}) {
      for (const char* language : {"en", "ru"}) variants.push_back({theme, language, scale});
    }
  }
  int failures = 0, failedChecks = 0;
  for (const GalleryEntry& entry : galleryEntries()) {
    for (const Variant& variant : variants) {
      std::string error;
      std::vector<Fault> faults;
      const std::string name = pictureName(entry, variant);
      if (!render(entry, variant, options->direct2d, folder / name, &error, &faults)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
        ++failures;
        continue;
      }
      failedChecks += report(name, faults);
    }
  }
  if (!options->part) writeIndex(folder, variants);
  toolkit::AssetBundle::setCurrent(nullptr);
  std::printf("%zu screens, %zu pictures, %d failed to render, %d faults failed the checks\n", galleryEntries().size(),
              galleryEntries().size() * variants.size(), failures, failedChecks);
  const int result = failures == 0 && failedChecks == 0 ? 0 : 1;
  // Ends here, as the test programs do: under Wine, threads the drawing stack leaves behind at
  // times corrupt its heap while they are unwound at exit, which turns a finished run into a crash.
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}
