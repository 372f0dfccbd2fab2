// App chrome: navigation bars and title pictures, backgrounds, the launch picture, the account
// screens' buttons and field icons, the side menu and list rows.

#include "ArtKit.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

namespace {

// Both arms reach size up and down and 0.55 size sideways from the tip; pointsLeft puts the arms
// to the right, so the tip points left. For example, tip (8.5, 12.5) with size 7 gives arms at x
// 12.35, y 5.5 and 19.5.
void chevron(QPainter& p, QPointF tip, double size, bool pointsLeft, const QPen& pen) {
  const double d = pointsLeft ? 1 : -1;
  QPainterPath path;
  path.moveTo(tip.x() + d * size * 0.55, tip.y() - size);
  path.lineTo(tip.x(), tip.y());
  path.lineTo(tip.x() + d * size * 0.55, tip.y() + size);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
}

// Body and top bump are united into one outline so no seam shows where they overlap; then the lens
// ring is stroked and the flash dot is filled in the pen colour.
void cameraBody(QPainter& p, const QRectF& box, const QPen& pen, const QColor& lensFill) {
  const double w = box.width(), h = box.height();
  QPainterPath body;
  // For a 26 pt box, the body spans 2.08 to 23.92 across and 7.28 to 22.88 down.
  const QRectF b(box.left() + 0.08 * w, box.top() + 0.28 * h, 0.84 * w, 0.6 * h);
  body.addRoundedRect(b, 0.12 * w, 0.12 * w);
  QPainterPath bump;
  bump.addRoundedRect(QRectF(box.left() + 0.3 * w, box.top() + 0.16 * h, 0.3 * w, 0.16 * h),
                      0.04 * w, 0.04 * w);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(body.united(bump));
  const QPointF lc(b.center().x(), b.center().y() + 0.01 * h);
  // A transparent fill keeps the NoBrush set above, which leaves the lens hollow.
  if (lensFill.alpha()) {
    p.setBrush(lensFill);
  }
  p.drawEllipse(lc, 0.18 * w, 0.18 * w);
  p.setPen(Qt::NoPen);
  p.setBrush(pen.color());
  p.drawEllipse(QPointF(b.right() - 0.12 * w, b.top() + 0.13 * h), 0.035 * w, 0.035 * w);
}

// The sheen fades across from the left edge and is clear at 60% of the width, laid over the
// vertical gradient.
QImage navBar(const QColor& top, const QColor& bottom, const QColor& lineColor, const QColor& sheen) {
  return draw(kScreenW, 64, [&](QPainter& p) {
    verticalGradient(p, QRectF(0, 0, kScreenW, 64), {{0, top}, {1, bottom}});
    QLinearGradient side(0, 0, kScreenW, 0);
    side.setColorAt(0, sheen);
    side.setColorAt(0.6, withAlpha(sheen, 0));
    p.fillRect(QRectF(0, 0, kScreenW, 64), side);
    // A 0.5 pt hairline on the bar's last row, one pixel at 2x; a transparent lineColor, as nav_bg
    // passes, leaves it out.
    if (lineColor.alpha()) p.fillRect(QRectF(0, 63.5, kScreenW, 0.5), lineColor);
  });
}

QImage screenBackdrop(bool withLogo) {
  return draw(kScreenW, kScreenH, [&](QPainter& p) {
    verticalGradient(p, QRectF(0, 0, kScreenW, kScreenH),
                     {{0, col::navyDeep}, {0.5, col::navy}, {1, QColor(13, 50, 66)}});
    glow(p, QPointF(40, 600), 330, QColor(38, 208, 196, 60));
    glow(p, QPointF(360, 80), 260, QColor(242, 54, 117, 26));
    glow(p, QPointF(300, 420), 180, QColor(70, 120, 220, 30));
    // Faint light waves across the lower half.
    for (int i = 0; i < 4; ++i) {
      QPainterPath wave;
      const double y0 = 500 + i * 22;
      wave.moveTo(-10, y0);
      // Two sines of different period, with each line given its own phase.
      for (int x = -10; x <= 390; x += 5)
        wave.lineTo(x, y0 + 14 * std::sin(x / 62.0 + i * 0.9) + 6 * std::sin(x / 23.0 + i));
      p.setPen(QPen(withAlpha(col::teal, 0.10 - i * 0.018), 1.0));
      p.setBrush(Qt::NoBrush);
      p.drawPath(wave);
    }
    // The fixed seed 7 gives both backdrops the same circles; y is drawn in its own statement so
    // the draws run y, x, r in a set order.
    Rng rng(7);
    for (int i = 0; i < 9; ++i) {
      const double y = rng.range(60, kScreenH);
      const QPointF c(rng.range(0, kScreenW), y);
      const double r = rng.range(10, 38);
      // The skip comes after all three draws, so the logo version drops only the circles within
      // 130 pt of (187.5, 300) without moving the rest.
      if (withLogo && QLineF(c, QPointF(kScreenW / 2, 300)).length() < 130) continue;  // keep the logo clear
      p.setPen(QPen(withAlpha(col::white, 0.05), 1));
      p.setBrush(withAlpha(col::tealGlow, 0.03));
      p.drawEllipse(c, r, r);
    }
    if (withLogo) {
      // The logo is centred at (187.5, 270): a glow, a 46 pt white ring, a faint 58 pt ring, a
      // teal core and an off-centre highlight.
      glow(p, QPointF(kScreenW / 2, 270), 190, QColor(38, 208, 196, 70));
      p.setBrush(Qt::NoBrush);
      p.setPen(linePen(withAlpha(col::white, 0.95), 5));
      p.drawEllipse(QPointF(kScreenW / 2, 270), 46, 46);
      p.setPen(linePen(withAlpha(col::tealGlow, 0.6), 1.2));
      p.drawEllipse(QPointF(kScreenW / 2, 270), 58, 58);
      p.setPen(Qt::NoPen);
      p.setBrush(col::teal);
      p.drawEllipse(QPointF(kScreenW / 2, 270), 15, 15);
      p.setBrush(withAlpha(col::white, 0.9));
      p.drawEllipse(QPointF(kScreenW / 2 - 4, 266), 4, 4);
      // The wordmark uses glyph 0, so it has no mark, and a short teal rule follows below it.
      drawWordmark(p, "KELVOR", QRectF(60, 352, kScreenW - 120, 34), col::white, 0);
      p.fillRect(QRectF(kScreenW / 2 - 18, 400, 36, 1.5), col::teal);
    }
  });
}

}  // namespace

// Each png call renders at 2x and records the picture, so the order here is the order of the
// registry's entries.
void makeChrome(Registry& r) {
  // Navigation-bar backgrounds (375 x 64 pt, the bar's own size, so caps never stretch art).
  r.png("home_nav_bg", navBar(col::navyDeep, col::navy, withAlpha(col::teal, 0.45),
                              withAlpha(col::teal, 0.10)));
  // The transparent lineColor gives this bar no bottom hairline.
  r.png("nav_bg", navBar(col::navyDeep, col::navyMid, QColor(0, 0, 0, 0), withAlpha(col::teal, 0.06)));
  r.png("album_nav_red", navBar(QColor(176, 22, 78), QColor(226, 52, 112), withAlpha(col::white, 0.3),
                                withAlpha(QColor(255, 120, 90), 0.25)));

  // Full-screen backgrounds.
  r.png("home_bgView", screenBackdrop(false));
  // The same backdrop as home_bgView, plus the logo and wordmark.
  r.png("LaunchImage", screenBackdrop(true));

  // Title pictures (100 x 20 pt; the WiFi screens' one 83 x 17 pt).
  r.png("nav_kelvor", draw(100, 20, [](QPainter& p) {
          drawWordmark(p, "KELVOR", QRectF(0, 0, 100, 20), col::white, 1);
        }));
  // The ORBIX wordmark with glyph 1, the ring.
  r.png("nav_zerf", draw(100, 20, [](QPainter& p) {
          drawWordmark(p, "ORBIX", QRectF(0, 0, 100, 20), col::white, 1);
        }));
  r.png("nav_tesma", draw(100, 20, [](QPainter& p) {
          drawWordmark(p, "TESMA", QRectF(0, 0, 100, 20), col::white, 2);
        }));
  // The same drawing as nav_tesma under a second name.
  r.png("home_nav_title", draw(100, 20, [](QPainter& p) {
          drawWordmark(p, "TESMA", QRectF(0, 0, 100, 20), col::white, 2);
        }));
  // Glyph 3 here, the wifi mark, at 83 x 17 pt.
  r.png("nav_titleView", draw(83, 17, [](QPainter& p) {
          drawWordmark(p, "TESMA", QRectF(0, 0, 83, 17), col::white, 3);
        }));

  // Back buttons and the home bar buttons.
  r.png("nav_back", draw(25, 25, [](QPainter& p) {
          chevron(p, QPointF(8.5, 12.5), 7, true, linePen(col::white, 2.2));
        }));
  r.png("home_back", draw(26, 26, [](QPainter& p) {
          chevron(p, QPointF(9, 13), 7.2, true, linePen(col::white, 2.2));
        }));
  // Two white bars with a shorter teal one between them, which ends in a teal dot.
  r.png("home_left_btn", draw(24, 24, [](QPainter& p) {
          p.setPen(linePen(col::white, 2));
          p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
          p.drawLine(QPointF(3.5, 18), QPointF(20.5, 18));
          p.setPen(linePen(col::teal, 2));
          p.drawLine(QPointF(3.5, 12), QPointF(14, 12));
          p.setPen(Qt::NoPen);
          p.setBrush(col::teal);
          p.drawEllipse(QPointF(19, 12), 1.6, 1.6);
        }));
  r.png("home_camera", draw(26, 26, [](QPainter& p) {
          cameraBody(p, QRectF(0, 0, 26, 26), linePen(col::white, 1.9), QColor(0, 0, 0, 0));
        }));

  // Toast's default picture: an exclamation in a ring.
  r.png("picker_alert_sigh", draw(36, 36, [](QPainter& p) {
          // A white ring with a faint fill, then an amber stroke and dot that form the
          // exclamation.
          p.setPen(linePen(col::white, 2));
          p.setBrush(withAlpha(col::white, 0.08));
          p.drawEllipse(QPointF(18, 18), 15, 15);
          p.setPen(linePen(col::amber, 2.6));
          p.drawLine(QPointF(18, 10.5), QPointF(18, 20));
          p.setPen(Qt::NoPen);
          p.setBrush(col::amber);
          p.drawEllipse(QPointF(18, 25.2), 1.7, 1.7);
        }));

  // Account screens: the phone sign-in button (260 x 44 pt), the confirm buttons (pill),
  // the resend-code button (100 x 34 pt) and the password eye.
  auto button = [](const QColor& a, const QColor& b, double radius, double w, double h) {
    // Inset half a point so the antialiased edge stays on the canvas; a translucent white gloss
    // covers the top 42%.
    return draw(w, h, [=](QPainter& p) {
      QLinearGradient g(0, 0, 0, h);
      g.setColorAt(0, a);
      g.setColorAt(1, b);
      p.setPen(Qt::NoPen);
      p.setBrush(g);
      p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
      p.setBrush(QColor(255, 255, 255, 34));
      p.drawRoundedRect(QRectF(2, 1.5, w - 4, h * 0.42), radius * 0.8, radius * 0.8);
    });
  };
  // The _on pictures take darker gradients than their _un pair.
  r.png("loginBtn_un", button(QColor(52, 222, 208), col::tealDark, 6, 260, 44));
  r.png("loginBtn_on", button(QColor(20, 150, 146), QColor(8, 96, 98), 6, 260, 44));
  // Radius 22 is half the 44 pt height, so the ends are full semicircles.
  r.png("roundBtn_un", button(QColor(52, 222, 208), col::tealDark, 22, 260, 44));
  r.png("roundBtn_on", button(QColor(20, 150, 146), QColor(8, 96, 98), 22, 260, 44));
  // An outline and a faint teal fill, inset half a point like the buttons.
  r.png("textField_back", draw(100, 34, [](QPainter& p) {
          p.setPen(QPen(withAlpha(col::teal, 0.9), 1));
          p.setBrush(withAlpha(col::teal, 0.14));
          p.drawRoundedRect(QRectF(0.5, 0.5, 99, 33), 5, 5);
        }));
  // The lid is two quadratic curves between (2.5, 11) and (19.5, 11); open adds teal, a filled
  // pupil and a highlight, while the other look is only an outline in dim white.
  auto eye = [](bool open) {
    return draw(22, 22, [open](QPainter& p) {
      QPainterPath lid;
      lid.moveTo(2.5, 11);
      lid.quadTo(11, 2, 19.5, 11);
      lid.quadTo(11, 20, 2.5, 11);
      const QColor c = open ? col::teal : withAlpha(col::white, 0.75);
      p.setPen(linePen(c, 1.6));
      p.setBrush(open ? withAlpha(col::teal, 0.15) : Qt::NoBrush);
      p.drawPath(lid);
      p.setPen(linePen(c, 1.6));
      p.setBrush(open ? c : Qt::NoBrush);
      p.drawEllipse(QPointF(11, 11), 3.2, 3.2);
      if (open) {
        p.setPen(Qt::NoPen);
        p.setBrush(col::white);
        p.drawEllipse(QPointF(12.2, 9.8), 1, 1);
      }
    });
  };
  // pwd_openeye takes the outline-only eye, and textField_vision takes the teal one.
  r.png("pwd_openeye", eye(false));
  r.png("textField_vision", eye(true));

  // List rows (screen-wide, 48 pt high) and the disclosure chevron.
  r.png("button_bg", draw(kScreenW, 48, [](QPainter& p) {
          // The row draws a 0.5 pt separator at the bottom, from 47.5 to 48.
          p.fillRect(QRectF(0, 0, kScreenW, 48), withAlpha(col::white, 0.07));
          p.fillRect(QRectF(0, 47.5, kScreenW, 0.5), withAlpha(col::white, 0.14));
        }));
  r.png("leftMenu_cellBg_un", draw(kScreenW, 48, [](QPainter& p) {
          p.fillRect(QRectF(0, 0, kScreenW, 48), withAlpha(col::teal, 0.32));
          p.fillRect(QRectF(0, 47.5, kScreenW, 0.5), withAlpha(col::tealGlow, 0.5));
        }));
  r.png("know_light_accessory", draw(10, 16, [](QPainter& p) {
          // With pointsLeft false the arms sit left of the tip: tip x 7.2 with size 4.8 gives arms
          // at x 4.56.
          chevron(p, QPointF(7.2, 8), 4.8, false, linePen(withAlpha(col::white, 0.75), 1.6));
        }));
  // Tips at 9.6 and 14.4 mirror each other about the centre 12, giving one arrow for each side.
  for (bool left : {true, false}) {
    r.png(left ? "left_arrow" : "right_arrow", draw(24, 24, [left](QPainter& p) {
            p.setPen(QPen(withAlpha(col::white, 0.55), 1));
            p.setBrush(withAlpha(col::navyDeep, 0.45));
            p.drawEllipse(QPointF(12, 12), 11.2, 11.2);
            chevron(p, QPointF(left ? 9.6 : 14.4, 12), 4.6, left, linePen(col::white, 1.8));
          }));
  }

  // Side menu (0.6 of the screen wide: 225 x 667 pt) and its rows.
  const double menuW = kScreenW * 0.6;
  // A teal glow at the top-left corner, a pink one at the bottom-right, and a teal 0.5 pt line
  // down the right edge where the menu meets the screen.
  r.png("leftMenu_bg", draw(menuW, kScreenH, [menuW](QPainter& p) {
          verticalGradient(p, QRectF(0, 0, menuW, kScreenH),
                           {{0, QColor(9, 22, 40)}, {1, QColor(6, 14, 28)}});
          glow(p, QPointF(0, 0), 260, QColor(38, 208, 196, 46));
          glow(p, QPointF(menuW, kScreenH), 220, QColor(242, 54, 117, 20));
          p.fillRect(QRectF(menuW - 0.5, 0, 0.5, kScreenH), withAlpha(col::teal, 0.35));
        }));
  r.png("leftMenu_cellBg", draw(menuW, 48, [menuW](QPainter& p) {
          p.fillRect(QRectF(0, 0, menuW, 48), withAlpha(col::white, 0.06));
          p.fillRect(QRectF(0, 47.5, menuW, 0.5), withAlpha(col::white, 0.10));
        }));
  // This background puts its separator along the top instead of the bottom.
  r.png("left_menu_btn_bg", draw(menuW, 48, [menuW](QPainter& p) {
          p.fillRect(QRectF(0, 0, menuW, 48), withAlpha(col::white, 0.04));
          p.fillRect(QRectF(0, 0, menuW, 0.5), withAlpha(col::white, 0.16));
        }));
  // The side menu shows "left_ble_unconnect" on the connected device's row and
  // "left_ble_connect" on the others: the names are the other way round from the looks.
  r.png("left_ble_unconnect", draw(18, 18, [](QPainter& p) {
          // The highlighted look: a teal ring and fill with a white rune.
          p.setPen(QPen(col::teal, 1.2));
          p.setBrush(withAlpha(col::teal, 0.28));
          p.drawEllipse(QPointF(9, 9), 8.2, 8.2);
          drawBluetoothRune(p, QPointF(9, 9), 10, linePen(col::white, 1.4));
        }));
  r.png("left_ble_connect", draw(18, 18, [](QPainter& p) {
          p.setPen(QPen(withAlpha(col::white, 0.35), 1.2));
          p.setBrush(Qt::NoBrush);
          p.drawEllipse(QPointF(9, 9), 8.2, 8.2);
          drawBluetoothRune(p, QPointF(9, 9), 10, linePen(withAlpha(col::white, 0.45), 1.4));
          // A dim ring and rune crossed by a red slash from corner to corner.
          p.setPen(linePen(QColor(255, 110, 120), 1.5));
          p.drawLine(QPointF(4, 4), QPointF(14, 14));
        }));
}

}  // namespace art
