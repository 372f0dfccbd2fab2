// Every picture and GIF the screens name is compiled in, decodes, and has the shape the screens
// rely on (2x pixels of the point sizes the views show them at; scene layers that parallax).

#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace {

// One expectation per picture: the name the screens pass to Image::named, and a size in pixels.
struct Named {
  const char* name;
  // Only w is tested against zero, so with w at 0 the height is ignored as well.
  int w, h;  // pixels; 0 = any size
};

// Pictures at the size of the view that shows them (points x 2).
const Named kSized[] = {
    {"nav_back", 50, 50},          {"home_back", 52, 52},         {"home_left_btn", 48, 48},
    {"home_camera", 52, 52},       {"nav_kelvor", 200, 40},       {"nav_zerf", 200, 40},
    {"nav_tesma", 200, 40},        {"home_nav_title", 200, 40},   {"nav_titleView", 166, 34},
    {"home_nav_bg", 750, 128},     {"nav_bg", 750, 128},          {"album_nav_red", 750, 128},
    {"home_bgView", 750, 1334},    {"LaunchImage", 750, 1334},    {"download_bg", 750, 1334},
    {"leftMenu_bg", 450, 1334},    {"leftMenu_cellBg", 450, 96},  {"left_menu_btn_bg", 450, 96},
    {"button_bg", 750, 96},        {"leftMenu_cellBg_un", 750, 96}, {"left_ble_connect", 36, 36},
    {"left_ble_unconnect", 36, 36}, {"know_light_accessory", 20, 32}, {"left_arrow", 48, 48},
    {"right_arrow", 48, 48},       {"connect_guide_1", 280, 100}, {"scan_guide_2", 0, 0},
    {"zbar1", 32, 32},             {"zbar2", 32, 32},             {"zbar3", 32, 32},
    {"zbar4", 32, 32},             {"zbar_line", 534, 6},         {"orbix_discover", 222, 222},
    {"tesma_discover", 222, 222},  {"zerf_center_bg", 424, 424},  {"center_bg", 424, 424},
    {"Guide_center", 424, 424},    {"battery_bg", 54, 24},        {"battery_remain", 40, 16},
    {"load_new_light", 324, 324},  {"tips_bgView", 750, 514},     {"tips_dismiss", 0, 0},
    {"tips_detail_icon", 26, 26},  {"home_guide_full", 500, 867}, {"home_guide_downArrow", 0, 0},
    {"home_guide_upArrow", 0, 0},  {"picker_alert_sigh", 0, 0},   {"loginBtn_un", 0, 0},
    {"loginBtn_on", 0, 0},         {"roundBtn_un", 0, 0},         {"roundBtn_on", 0, 0},
    {"textField_back", 0, 0},      {"pwd_openeye", 0, 0},         {"textField_vision", 0, 0},
    {"camera_focus_red", 160, 160}, {"camera_take_btn", 74, 74},  {"camera_toggle", 52, 52},
    {"camera_light_btn", 74, 74},  {"camera_slide_track", 0, 0},  {"camera_slide_thumb", 0, 0},
    {"camera_album", 74, 74},      {"album_camera", 52, 52},      {"album_edit", 52, 52},
    {"album_video_play", 28, 28},  {"photo_check_default", 48, 48}, {"photo_check_selected", 48, 48},
    {"share_orbix", 0, 0},         {"share_orbix_5s", 0, 0},
};

// SCOPED_TRACE puts the picture's name on any failure. ASSERT ends the test at the first picture
// that does not load, because its size would mean nothing.
TEST(Artwork, EveryNamedPictureIsCompiledInAtItsViewSize) {
  for (const Named& n : kSized) {
    SCOPED_TRACE(n.name);
    const QPixmap pm = platform::Image::named(n.name);
    ASSERT_FALSE(pm.isNull());
    if (n.w) EXPECT_EQ(pm.size(), QSize(n.w, n.h));
  }
}

TEST(Artwork, PairedPicturesDifferAndTheSmallWatermarkIsHalfTheLarge) {
  const QList<QPair<QString, QString>> pairs{{"loginBtn_un", "loginBtn_on"},
                                             {"roundBtn_un", "roundBtn_on"},
                                             {"pwd_openeye", "textField_vision"},
                                             {"left_ble_connect", "left_ble_unconnect"},
                                             {"photo_check_default", "photo_check_selected"},
                                             {"home_guide_downArrow", "home_guide_upArrow"},
                                             {"left_arrow", "right_arrow"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a.toStdString());
    // QImage equality compares pixel data, so two pictures of equal size still have to differ in
    // content.
    EXPECT_NE(platform::Image::named(a).toImage(), platform::Image::named(b).toImage());
  }
  const QSize big = platform::Image::named("share_orbix").size();
  // Doubling the small size must give the large one, e.g. 100x60 doubled is 200x120.
  EXPECT_EQ(platform::Image::named("share_orbix_5s").size() * 2, big);
}

// Share of visible pixels in the left half of a picture, among all visible pixels.
double leftShare(const QImage& src) {
  // Converting first lets each scanline be read as QRgb values whatever format the picture is
  // stored in.
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  double left = 0, all = 0;
  for (int y = 0; y < img.height(); y += 2) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); x += 2) {
      const double a = qAlpha(line[x]) / 255.0;
      all += a;
      if (x < img.width() / 2) left += a;
    }
  }
  return all > 0 ? left / all : 0.5;
}

// Every pixel is checked with no sampling, so a single pixel that is not fully opaque fails it.
bool fullyOpaque(const QImage& src) {
  const QImage img = src.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(line[x]) != 255) return false;
  }
  return true;
}

TEST(Artwork, BuiltInScenesHaveElevenParallaxLayersANavPictureAndADetailPicture) {
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    for (int k = 1; k <= 11; ++k) {
      SCOPED_TRACE(k);
      const QString name = QString("scene_%1_bg%2").arg(n).arg(k);
      // The carousel loads the built-in layers by their file name.
      ASSERT_TRUE(QImage(":/images/" + name + ".png").size() == QSize(750, 1334));
      const QImage img = platform::Image::named(name).toImage();
      // Layer 1 must be fully opaque, and every higher layer must have some transparency.
      if (k == 1) {
        EXPECT_TRUE(fullyOpaque(img)) << "the sky under everything";
      } else {
        EXPECT_FALSE(fullyOpaque(img)) << "layers above the sky let it show through";
      }
      // Pieces 4-7 slide in from the left, 8-11 from the right: their art leans that way.
      if (k >= 4 && k <= 7) EXPECT_GT(leftShare(img), 0.6);
      // k stops at 11, so this covers layers 8 to 11; layers 2 and 3 have no lean check.
      if (k >= 8) EXPECT_LT(leftShare(img), 0.4);
    }
    EXPECT_EQ(platform::Image::named(QString("scene_%1_nav").arg(n)).size(), QSize(750, 128));
    EXPECT_EQ(platform::Image::named(QString("scene%1").arg(n)).size(), QSize(750, 638));
  }
  // Each scene has its own look.
  EXPECT_NE(platform::Image::named("scene_1_bg1").toImage(), platform::Image::named("scene_2_bg1").toImage());
}

TEST(Artwork, GifsAreLoopingAnimationsSizedForTheirViews) {
  const struct {
    const char* name;
    QSize size;
  } gifs[] = {{"bluetooth_connecting", QSize(750, 1154)},
              {"wifi_connect", QSize(750, 1174)},
              {"light_downing", QSize(750, 1014)}};
  for (const auto& g : gifs) {
    SCOPED_TRACE(g.name);
    QImageReader reader(QString(":/gifs/%1.gif").arg(g.name));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_TRUE(reader.supportsAnimation());
    EXPECT_GT(reader.imageCount(), 1);
    // QImageReader gives 0 for no repetition; any other value, including -1 for looping forever,
    // passes.
    EXPECT_NE(reader.loopCount(), 0);
    int frames = 0;
    // Reading until canRead fails counts the frames separately from imageCount and checks each
    // frame against the view size.
    while (reader.canRead()) {
      const QImage f = reader.read();
      ASSERT_FALSE(f.isNull());
      EXPECT_EQ(f.size(), g.size);
      ++frames;
    }
    EXPECT_EQ(frames, reader.imageCount());
  }
}

}  // namespace
