/*
 * Draws a small themed page to a PNG file, reads the file back and checks its size, its colours at
 * chosen points and the presence of text. The same rectangles place the page's parts and choose
 * the points to sample, so moving a part moves its checks with it. Text is not recognized: an area
 * counts as holding text when enough of its pixels differ from the colour around it. A second test
 * makes rendering fail in several ways and expects false instead of an exception.
 */
#include "toolkit/windows/graphics/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "graphics_test_support.h"
#include "toolkit/material/buttons.h"
#include "toolkit/material/list_tile.h"
#include "toolkit/material/material_app.h"

namespace toolkit::windows {
namespace {

using testing::ColorDistance;
using testing::Hex;
using testing::PixelAt;
using testing::PixelsUnlike;

constexpr Size kPage{360, 280};
constexpr double kAppBarHeight = 56;
// Where the page puts its parts (logical pixels, from the page's top left).
constexpr Rect kCard{16, kAppBarHeight + 16, 328, 80};
constexpr Rect kButton{16, kAppBarHeight + 120, 200, 48};

struct PageTexts {
  std::string title, card, button;
};

// The Stack sits in the scaffold's body, below the app bar, while the rectangles are measured from
// the page's top. Each top therefore loses the bar's height: the card's 72 becomes 16 and the
// button's 176 becomes 120.
WidgetRef Page(ThemeMode mode, Locale locale, PageTexts texts) {
  // The texts are captured by value because the builder can run after Page has returned.
  return MaterialApp({.themeMode = mode, .locale = locale, .home = [texts](BuildContext&) -> WidgetRef {
    return Scaffold(
        {.appBar = AppBar({.title = Text(texts.title)}),
         .body = Stack({
             Positioned({.left = kCard.left, .top = kCard.top - kAppBarHeight, .width = kCard.width, .height = kCard.height},
                        Card({.child = Padding(EdgeInsets::all(12), Text(texts.card)), .margin = EdgeInsets{}})),
             Positioned({.left = kButton.left, .top = kButton.top - kAppBarHeight, .width = kButton.width,
                         .height = kButton.height},
                        FilledButton({.onPressed = [] {}, .child = Text(texts.button)})),
         })});
  }});
}

struct PageCase {
  const char* name;
  ThemeMode mode;
  Locale locale;
  PageTexts texts;
  double dpiScale;
};

const PageTexts kEnglish{"Quorvel", "Connected to the fastest server", "Connect"};
const PageTexts kRussian{"Кворвел", "Подключено к самому быстрому серверу", "Подключить"};

// The scales differ as well as the themes and languages. They give images of 540x420, 360x280,
// 450x350 and 720x560.
const PageCase kPages[] = {
    {"light-en", ThemeMode::light, {"en", ""}, kEnglish, 1.5},
    {"dark-en", ThemeMode::dark, {"en", ""}, kEnglish, 1.0},
    {"light-ru", ThemeMode::light, {"ru", ""}, kRussian, 1.25},
    {"dark-ru", ThemeMode::dark, {"ru", ""}, kRussian, 2.0},
};

class SnapshotTest : public ::testing::Test {
 protected:
  // A failed render is recorded here with its error text, and the null result lets the caller's
  // ASSERT_TRUE end the test before it touches the image.
  std::shared_ptr<const ImagePixels> Render(const PageCase& c) {
    const auto file = testing::OutputFolder("snapshots") / (std::string(c.name) + ".png");
    std::string error;
    if (!RenderWidgetToPng(Page(c.mode, c.locale, c.texts), kPage, c.dpiScale, file.wstring(), &error)) {
      ADD_FAILURE() << c.name << ": " << error;
      return nullptr;
    }
    return testing::ReadPng(file);
  }
};

TEST_F(SnapshotTest, ThemedPageIsDrawnAtItsPixelSizeInLightAndDarkInEnglishAndRussian) {
  std::map<std::string, std::shared_ptr<const ImagePixels>> drawn;
  for (const PageCase& c : kPages) {
    SCOPED_TRACE(c.name);
    auto image = Render(c);
    ASSERT_TRUE(image);
    drawn[c.name] = image;
    // The small subtraction keeps floating-point noise from adding a pixel: a product of
    // 450.0000001 must give 450, not 451.
    EXPECT_EQ(image->width, int(std::ceil(kPage.width * c.dpiScale - 1e-6)));
    EXPECT_EQ(image->height, int(std::ceil(kPage.height * c.dpiScale - 1e-6)));

    const ThemeData theme = c.mode == ThemeMode::dark ? ThemeData::dark() : ThemeData::light();
    auto px = [&](double logical) { return int(logical * c.dpiScale); };
    auto at = [&](Offset p) { return PixelAt(*image, px(p.dx), px(p.dy)); };
    const Color background = theme.scaffoldBackgroundColor;
    // The point (356, 276) is clear of both parts: the card ends at x 344 and the button at x 216.
    const Color corner = at({kPage.width - 4, kPage.height - 4});
    EXPECT_LE(ColorDistance(corner, background), 3) << Hex(corner) << " vs " << Hex(background);
    // Near the left edge, ahead of the label, and at half height, where rounded corners do not cut
    // into the fill.
    const Color fill = at({kButton.left + 8, kButton.top + kButton.height / 2});
    EXPECT_LE(ColorDistance(fill, theme.colorScheme.primary), 3) << Hex(fill);

    // Text where the title, the card and the button label are.
    const Color bar = at({kPage.width - 4, 4});
    // The bar's own colour, sampled at its right end, is the reference, so no theme colour is
    // assumed for it. The threshold grows with the scale: more than 30 differing pixels at 1.5.
    EXPECT_GT(PixelsUnlike(*image, px(16), px(12), px(kPage.width - 16), px(kAppBarHeight - 12), bar), px(20));
    const Color card = at({kCard.right() - 4, kCard.bottom() - 4});
    EXPECT_GT(PixelsUnlike(*image, px(kCard.left + 12), px(kCard.top + 12), px(kCard.right() - 12),
                           px(kCard.top + 40), card),
              px(20));
    EXPECT_GT(PixelsUnlike(*image, px(kButton.left + 20), px(kButton.top + 8), px(kButton.right() - 20),
                           px(kButton.bottom() - 8), theme.colorScheme.primary),
              px(20));
  }
  // The dark page is dark and the light one light, in both languages.
  for (auto [light, dark] : {std::pair{"light-en", "dark-en"}, std::pair{"light-ru", "dark-ru"}}) {
    // operator[] adds a null entry for a name that was not drawn, and this check stops before it
    // is dereferenced.
    ASSERT_TRUE(drawn[light] && drawn[dark]);
    const Color l = PixelAt(*drawn[light], 2, drawn[light]->height - 2), d = PixelAt(*drawn[dark], 2, drawn[dark]->height - 2);
    // The three channels sum to 765 for white, so the light page must average above 200 per
    // channel and the dark one below 50.
    EXPECT_GT(l.red() + l.green() + l.blue(), 600) << Hex(l);
    EXPECT_LT(d.red() + d.green() + d.blue(), 150) << Hex(d);
  }
}

TEST_F(SnapshotTest, FailuresAreReportedNotThrown) {
  // Throws while the page is being built, so the exception starts inside RenderWidgetToPng and its
  // message has to come out in the error text.
  struct Broken : StatelessWidget {
    WidgetRef build(BuildContext&) const override { throw std::runtime_error("no page today"); }
  };
  std::string error;
  const auto file = testing::OutputFolder("snapshots") / "broken.png";
  EXPECT_FALSE(RenderWidgetToPng(Broken(), kPage, 1, file.wstring(), &error));
  EXPECT_NE(error.find("no page today"), std::string::npos) << error;
  // A page of zero width has no pixels to draw.
  EXPECT_FALSE(RenderWidgetToPng(Page(ThemeMode::light, {"en", ""}, kEnglish), {0, 100}, 1, file.wstring(), &error));
  // OutputFolder creates only "snapshots", so the folder below it does not exist and the file
  // cannot be written.
  EXPECT_FALSE(RenderWidgetToPng(Page(ThemeMode::light, {"en", ""}, kEnglish), kPage, 1,
                                 (testing::OutputFolder("snapshots") / "no-such-folder" / "x.png").wstring(), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace toolkit::windows
