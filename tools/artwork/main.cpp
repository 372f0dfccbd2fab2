// Kelvor artwork generator. Draws every picture and GIF the app names, at 2x pixel density
// for a 375 x 667 pt screen, and writes them into resources/images and resources/gifs.
//
// Picture families (all drawn here; nothing is copied from elsewhere):
//   chrome     home_nav_bg, nav_bg, album_nav_red, home_bgView, LaunchImage; title pictures
//              nav_kelvor, nav_zerf, nav_tesma, home_nav_title, nav_titleView; nav_back,
//              home_back, home_left_btn, home_camera, picker_alert_sigh; loginBtn_un/_on,
//              roundBtn_un/_on, textField_back, pwd_openeye, textField_vision; button_bg,
//              leftMenu_cellBg_un, know_light_accessory, left_arrow, right_arrow; side menu
//              leftMenu_bg, leftMenu_cellBg, left_menu_btn_bg, left_ble_connect, left_ble_unconnect
//   home       home_guide_full, home_guide_downArrow, home_guide_upArrow, download_bg,
//              load_new_light, tips_bgView, tips_dismiss, tips_detail_icon
//   scenes     scene_N_bgK (N 1-5, K 1-11: 1 opaque sky, 2-3 backdrop, 4-7 left pieces,
//              8-11 right pieces), scene_N_nav, sceneN (detail pictures)
//   device     connect_guide_1, scan_guide_2, zbar1-zbar4, zbar_line, orbix_discover,
//              tesma_discover, zerf_center_bg, center_bg, Guide_center, battery_bg, battery_remain
//   media      camera_focus_red, camera_take_btn, camera_toggle, camera_light_btn,
//              camera_slide_track, camera_slide_thumb, camera_album, album_camera, album_edit,
//              album_video_play, photo_check_default, photo_check_selected, share_orbix,
//              share_orbix_5s
//   gifs       bluetooth_connecting, wifi_connect, light_downing
//   extras     for the views the screens lay out themselves: login_center_icon, login_round,
//              connect_center, connect_center_bg, connect_up_arrow, textField_phone,
//              textField_lock, textField_code, textField_wifi
//
// Usage: kelvor_artwork --out <resources dir> [--sheet <png>] [--scene-sheet <png>]

#include "ArtKit.h"
#include "ContactSheet.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QCommandLineParser cli;
  cli.addHelpOption();
  QCommandLineOption out("out", "Resources folder to write images/ and gifs/ into.", "dir");
  QCommandLineOption sheet("sheet", "Contact sheet of every picture.", "png");
  QCommandLineOption sceneSheet("scene-sheet", "The five scenes composed from their layers.", "png");
  cli.addOptions({out, sheet, sceneSheet});
  cli.process(app);
  if (!cli.isSet(out)) {
    QTextStream(stderr) << "kelvor_artwork: --out <resources dir> is required\n";
    return 2;
  }
  const QString dir = cli.value(out);
  art::Registry reg(dir + "/images", dir + "/gifs");
  art::makeChrome(reg);
  art::makeHome(reg);
  art::makeScenes(reg);
  art::makeDevice(reg);
  art::makeMedia(reg);
  art::makeAnimations(reg);
  art::makeExtras(reg);
  if (!reg.ok()) {
    QTextStream(stderr) << "kelvor_artwork: could not write every picture into " << dir << "\n";
    return 1;
  }
  auto writeSheet = [](const QString& path, const QImage& img) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!img.save(path)) QTextStream(stderr) << "kelvor_artwork: could not write " << path << "\n";
  };
  if (cli.isSet(sheet)) writeSheet(cli.value(sheet), art::contactSheet(reg.entries()));
  if (cli.isSet(sceneSheet)) writeSheet(cli.value(sceneSheet), art::sceneSheet());
  QTextStream(stdout) << "kelvor_artwork: " << reg.entries().size() << " pictures written\n";
  return 0;
}
