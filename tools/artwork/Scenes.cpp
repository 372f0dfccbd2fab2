// The five built-in light scenes. Each is eleven full-screen layers: 1 the opaque sky, 2 the
// light source, 3 the far backdrop spanning the width; 4-7 the left pieces and 8-11 the right
// pieces, far to near, which the carousel slides in from the sides. Every scene has its own
// palette and mood:
//   1 dawn meadow (fresh daylight)   2 desert sunset (warm)   3 moonlit lake (cool night)
//   4 misty forest (green, calm)     5 neon city (party)

#include "ArtKit.h"
#include "SceneShapes.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <cmath>

namespace art {

using namespace shapes;
using Layer = std::function<void(QPainter&)>;

namespace {

constexpr double W = kScreenW;
constexpr double H = kScreenH;

// Paints path with a vertical gradient fixed in absolute y from y0 (top colour) to y1 (bottom
// colour), not fitted to the path's bounds, so parts of the path above y0 or below y1 keep the end
// colours. The painter is left with no pen and the gradient brush, which is why callers set a new
// brush before drawing anything else after it.
void fillGrad(QPainter& p, const QPainterPath& path, const QColor& top, const QColor& bottom,
              double y0, double y1) {
  QLinearGradient g(0, y0, 0, y1);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawPath(path);
}

// Ridges of the far side pieces: high at the outer edge, sinking to the horizon at the inner
// edge, so they sit on the backdrop's horizon without a cut.
QPainterPath leftRidge(double x1, double baseY, double amp, double wl, uint32_t seed, double bottom) {
  // The ridge runs from x = -2 rather than 0 so its left end lies beyond the screen edge. The
  // factor is 1 at x = 0 and 0 at x1; the 0.7 power lifts the middle, so the ridge stays high
  // longer before sinking. For example, a falloff of 0.5 becomes about 0.62.
  return ridge(-2, x1, baseY, amp, wl, seed, bottom, [x1](double x) {
    return std::pow(edgeFalloff(x, 0, x1), 0.7);
  });
}
// Mirror of leftRidge: the outer edge is at W, the inner edge at x0, and the span runs two points
// past W.
QPainterPath rightRidge(double x0, double baseY, double amp, double wl, uint32_t seed, double bottom) {
  return ridge(x0, W + 2, baseY, amp, wl, seed, bottom, [x0](double x) {
    return std::pow(edgeFalloff(x, W, x0), 0.7);
  });
}
// Nearer side pieces: a slope from baseY - amp at the outer edge sweeping down past the bottom
// of the screen at the inner edge, with a little noise on its line.
struct Hill {
  // Hill is brace-initialised in field order, so Hill{-2, 215, 532, 80, 120, 22, true} means x0
  // -2, x1 215, baseY 532, amp 80, wl 120, seed 22, left side.
  double x0, x1, baseY, amp, wl;  // wl: wavelength of the noise on the line
  uint32_t seed;
  bool left;

  // t runs from 0 at x0 to 1 at x1, and outer is flipped for left hills so it is 1 at the screen
  // edge. x outside x0..x1 is clamped to the end values. The eased weight e = sin(outer·π/2)^0.55
  // gives baseY - amp at the outer edge and H + 24 at the inner edge. Midway, e = 0.7071^0.55 ≈
  // 0.83, so the line is already 83% of the way up. Noise adds up to amp·0.12 times noise1's
  // value; that is 9.6 points for amp 80.
  double y(double x) const {
    const double yOuter = baseY - amp, yInner = H + 24;
    const double t = (x - x0) / (x1 - x0);
    const double outer = std::clamp(left ? 1 - t : t, 0.0, 1.0);
    const double e = std::pow(std::sin(outer * M_PI / 2), 0.55);
    return yInner + (yOuter - yInner) * e + amp * 0.12 * noise1(x / wl, seed, 3);
  }
  // The lambda captures a copy of the Hill, so the returned function stays valid after a temporary
  // such as Hill{...}.path() has been destroyed.
  std::function<double(double)> line() const {
    return [h = *this](double x) { return h.y(x); };
  }
  // The bottom at H + 30 lies below the line's inner end at H + 24, so the filled area closes
  // off-screen.
  QPainterPath path() const { return areaUnder(x0, x1, H + 30, line()); }
};

// ---- 1 dawn meadow ------------------------------------------------------------------------
QList<Layer> dawn() {
  // These palette colours are captured by value in the [=] layers below. Each one is used both
  // lightened and as-is or darkened, to make the gradient ends.
  const QColor farL(132, 152, 204), farR(142, 160, 210), midL(104, 166, 122), midR(92, 156, 112);
  // List order is layer order: index 0 is the sky (sceneNavBar reuses it), then the light, the
  // backdrop, four left pieces and four right pieces. makeScenes numbers the written images bg1 to
  // bg11 in this same order.
  return {
      [](QPainter& p) {
        verticalGradient(p, QRectF(0, 0, W, H),
                         {{0, QColor(66, 108, 176)}, {0.25, QColor(120, 166, 218)},
                          {0.5, QColor(192, 216, 236)}, {0.66, QColor(252, 228, 206)},
                          {1, QColor(244, 196, 160)}});
      },
      [](QPainter& p) {
        // Two glows of radius 280 and 70 share the centre of the 28-point sun disc. The halo
        // builds up around it before the solid disc is drawn on top.
        glow(p, QPointF(252, 396), 280, QColor(255, 232, 196, 150));
        glow(p, QPointF(252, 396), 70, QColor(255, 250, 236, 220));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 250, 232));
        p.drawEllipse(QPointF(252, 396), 28, 28);
        // A haze band across y 360 to 480. It is transparent at both ends and peaks at stop 0.6,
        // which is y = 360 + 0.6·120 = 432, just below the sun.
        verticalGradient(p, QRectF(0, 360, W, 120),
                         {{0, QColor(255, 255, 255, 0)}, {0.6, QColor(255, 246, 236, 90)},
                          {1, QColor(255, 255, 255, 0)}});
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        // Each cloud gets its own translucent white brush. The last two share the 140-alpha brush
        // set before the third.
        p.setBrush(QColor(255, 255, 255, 215));
        p.drawPath(cloud(96, 206, 140));
        p.setBrush(QColor(255, 255, 255, 170));
        p.drawPath(cloud(292, 170, 104));
        p.setBrush(QColor(255, 248, 240, 140));
        p.drawPath(cloud(206, 300, 170));
        p.drawPath(cloud(38, 330, 76));
        // The first ridge is the far horizon, with baseline 462 and amplitude 46, and its bottom
        // stops at 470. The second is the nearly flat ground, with baseline 470 and amplitude 8,
        // which fills down to H and covers that lower edge.
        fillGrad(p, ridge(-2, W + 2, 462, 46, 90, 11, 470), QColor(178, 190, 226), QColor(198, 206, 232), 410, 470);
        fillGrad(p, ridge(-2, W + 2, 470, 8, 60, 12, H), QColor(176, 206, 170), QColor(104, 158, 112), 460, H);
      },
      [=](QPainter& p) { fillGrad(p, leftRidge(230, 462, 162, 70, 21, 463), farL.lighter(118), farL, 300, 474); },
      [=](QPainter& p) { fillGrad(p, Hill{-2, 215, 532, 80, 120, 22, true}.path(), midL.lighter(112), midL.darker(115), 450, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        const QColor t(58, 120, 88), hi(86, 150, 108);
        // Each tuple is x, base y, height and crown radius. The trees shrink as they move inward
        // from the edge.
        for (auto [x, b, h, r] : {std::tuple{22.0, 520.0, 118.0, 30.0}, {70.0, 530.0, 92.0, 24.0},
                                  {118.0, 540.0, 70.0, 19.0}}) {
          p.setBrush(t);
          p.drawPath(roundTree(x, b, h, r));
          p.setBrush(withAlpha(hi, 0.7));
          // The highlight sits up and to the left on the crown. For the first tree it is at (22 -
          // 9, 520 - 118 + 21) = (13, 423).
          p.drawEllipse(QPointF(x - r * 0.3, b - h + r * 0.7), r * 0.45, r * 0.4);
        }
        p.setBrush(QColor(50, 108, 80));
        p.drawPath(pine(150, 546, 66, 26));
      },
      [](QPainter& p) {
        const QColor c(42, 96, 66);
        // This hill is kept in a named variable because its line also roots the grass and places
        // the flowers below.
        const Hill hill{-2, 172, 646, 86, 90, 23, true};
        fillGrad(p, hill.path(), c.lighter(115), c.darker(120), 560, H);
        // The brush is set again because fillGrad left its gradient brush on the painter.
        p.setBrush(c.darker(110));
        p.drawPath(grassOn(-2, 160, hill.line(), 22, 24));
        // The constant seed fixes the flower placement. Every run of this layer asks the same Rng
        // for the same sequence.
        Rng rng(25);
        for (int i = 0; i < 26; ++i) {
          const double fx = rng.range(6, 120);
          // The flower y is drawn between 8 and 70 points below the hill line at fx, capped at H -
          // 4, so flowers sit on the slope and stay above the screen bottom.
          const QPointF f(fx, rng.range(hill.y(fx) + 8, std::min(H - 4, hill.y(fx) + 70)));
          // Colours cycle by i % 3: white, pink, yellow. Each flower gets a small yellow centre on
          // top.
          const QColor fc = i % 3 == 0 ? QColor(255, 255, 255) : i % 3 == 1 ? QColor(255, 176, 196) : QColor(255, 222, 120);
          p.setBrush(fc);
          p.drawEllipse(f, 2.2, 2.2);
          p.setBrush(QColor(255, 230, 150));
          p.drawEllipse(f, 0.8, 0.8);
        }
      },
      [=](QPainter& p) { fillGrad(p, rightRidge(160, 462, 184, 80, 31, 463), farR.lighter(120), farR, 280, 472); },
      [=](QPainter& p) { fillGrad(p, Hill{188, W + 2, 548, 96, 120, 32, false}.path(), midR.lighter(112), midR.darker(118), 450, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        for (auto [x, b, h] : {std::tuple{262.0, 528.0, 96.0}, {292.0, 520.0, 128.0}, {326.0, 512.0, 150.0},
                               {358.0, 516.0, 134.0}}) {
          p.setBrush(QColor(44, 100, 76));
          // The pine width is 0.42 of its height. For example, h 150 gives a width of 63.
          p.drawPath(pine(x, b, h, h * 0.42));
        }
        birds(p, QPointF(300, 250), 5, 7, 33, QColor(70, 80, 110, 170));
      },
      [](QPainter& p) {
        const QColor c(30, 80, 56);
        const Hill hill{205, W + 2, 654, 112, 100, 34, false};
        fillGrad(p, hill.path(), c.lighter(118), c.darker(120), 540, H);
        p.setBrush(c.darker(110));
        // The grass starts at 215, ten points inside the hill's inner end at 205, and follows
        // hill.line().
        p.drawPath(grassOn(215, W + 2, hill.line(), 26, 35));
        // Each pair is the centre of a seed head.
        for (auto [x, y] : {std::pair{318.0, 500.0}, {344.0, 490.0}, {292.0, 520.0}}) {
          p.setPen(QPen(QColor(36, 86, 60), 1.2));
          // The stalk runs from the head to 6 points below the hill line at x + 6, so its foot is
          // hidden in the ground.
          p.drawLine(QPointF(x, y), QPointF(x + 6, hill.y(x + 6) + 6));
          p.setPen(QPen(QColor(255, 255, 255, 200), 0.6));
          // There are 14 spokes of length 7 spaced 2π/14 ≈ 25.7° apart. The pen is cleared after
          // each head so no outline carries into later fills.
          for (int k = 0; k < 14; ++k) {
            const double a = k * 2 * M_PI / 14;
            p.drawLine(QPointF(x, y), QPointF(x + 7 * std::cos(a), y + 7 * std::sin(a)));
          }
          p.setPen(Qt::NoPen);
        }
      },
  };
}

// ---- 2 desert sunset ----------------------------------------------------------------------
QList<Layer> sunset() {
  return {
      [](QPainter& p) {
        verticalGradient(p, QRectF(0, 0, W, H),
                         {{0, QColor(40, 22, 72)}, {0.3, QColor(112, 40, 94)}, {0.52, QColor(214, 86, 74)},
                          {0.64, QColor(250, 150, 82)}, {0.7, QColor(255, 196, 124)}, {1, QColor(226, 116, 70)}});
      },
      [](QPainter& p) {
        // The gradient runs from y 378 to 502, which is 440 ± 62. It spans exactly the top to the
        // bottom of the sun disc drawn below.
        glow(p, QPointF(188, 440), 300, QColor(255, 170, 90, 150));
        QLinearGradient g(0, 378, 0, 502);
        g.setColorAt(0, QColor(255, 240, 180));
        g.setColorAt(1, QColor(255, 176, 96));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(188, 440), 62, 62);
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        Rng rng(41);
        for (int i = 0; i < 9; ++i) {
          // Nine streaks stack from y 200 in steps of 24, jittered by ±6, up to about 392. Odd i
          // draws a pink streak, even i a purple one.
          const double y = 200 + i * 24 + rng.range(-6, 6);
          const double x = rng.range(-60, 260), w = rng.range(120, 260);
          p.setBrush(i % 2 ? QColor(255, 160, 130, 70) : QColor(120, 46, 104, 90));
          p.drawRoundedRect(QRectF(x, y, w, rng.range(3, 7)), 3, 3);
        }
        fillGrad(p, ridge(-2, W + 2, 474, 7, 120, 42, H), QColor(206, 100, 72), QColor(150, 56, 56), 460, H);
      },
      [](QPainter& p) {
        QPainterPath mesa;
        // The mesa outline has a flat top near y 366–372, a step down between x 92 and 118, and
        // then a long slope to (214, 467). It closes along y 468 so it meets the ground.
        mesa.moveTo(-2, 468);
        mesa.lineTo(-2, 372);
        mesa.lineTo(62, 366);
        mesa.quadTo(80, 368, 92, 380);
        mesa.lineTo(118, 382);
        mesa.quadTo(150, 420, 214, 467);
        mesa.lineTo(214, 468);
        mesa.closeSubpath();
        fillGrad(p, mesa, QColor(178, 76, 70), QColor(150, 56, 62), 360, 468);
        // Two translucent strips darken the mesa at y 400 and 428 to suggest rock strata.
        p.setBrush(QColor(120, 40, 56, 90));
        p.drawRect(QRectF(-2, 400, 100, 3));
        p.drawRect(QRectF(-2, 428, 130, 2));
      },
      [](QPainter& p) { fillGrad(p, Hill{-2, 222, 540, 72, 200, 44, true}.path(), QColor(150, 58, 64), QColor(110, 38, 52), 470, H); },
      [](QPainter& p) {
        palm(p, 78, 604, 270, 40, QColor(58, 20, 48));
        palm(p, 24, 596, 190, -14, QColor(66, 24, 54));
      },
      [](QPainter& p) {
        const QColor c(42, 14, 38);
        const Hill hill{-2, 176, 660, 84, 140, 45, true};
        // The gradient lightens only the top of the hill, from y 580. fillGrad's brush is then
        // replaced by the flat c for the grass and the cactus.
        fillGrad(p, hill.path(), c.lighter(130), c, 580, H);
        p.setBrush(c);
        p.drawPath(grassOn(-2, 160, hill.line(), 20, 46));
        // A saguaro cactus.
        QPainterPath cactus;
        cactus.addRoundedRect(QRectF(118, 520, 12, 110), 6, 6);
        cactus.addRoundedRect(QRectF(100, 548, 10, 40), 5, 5);
        cactus.addRoundedRect(QRectF(100, 580, 24, 9), 4, 4);
        cactus.addRoundedRect(QRectF(138, 536, 10, 36), 5, 5);
        cactus.addRoundedRect(QRectF(124, 566, 24, 9), 4, 4);
        // With WindingFill, the overlapping arm and trunk rectangles add up instead of cancelling
        // as they would under QPainterPath's default odd-even rule. simplified() then merges them
        // into one outline.
        cactus.setFillRule(Qt::WindingFill);
        p.drawPath(cactus.simplified());
      },
      [](QPainter& p) {
        QPainterPath spire;
        // The butte climbs from the horizon at (168, 468) through two stepped pinnacles. Its last
        // edge drops at x 377, past the right screen edge, and it closes back along y 468.
        spire.moveTo(168, 468);
        spire.quadTo(230, 462, 262, 430);
        spire.lineTo(272, 350);
        spire.lineTo(296, 346);
        spire.lineTo(302, 410);
        spire.lineTo(330, 404);
        spire.lineTo(336, 330);
        spire.lineTo(366, 324);
        spire.lineTo(377, 330);
        spire.lineTo(377, 468);
        spire.closeSubpath();
        fillGrad(p, spire, QColor(176, 74, 70), QColor(146, 54, 62), 320, 468);
      },
      [](QPainter& p) { fillGrad(p, Hill{190, W + 2, 552, 92, 200, 48, false}.path(), QColor(146, 54, 62), QColor(104, 34, 50), 460, H); },
      [](QPainter& p) {
        palm(p, 316, 602, 300, -46, QColor(54, 18, 46));
        palm(p, 356, 596, 214, -8, QColor(62, 22, 52));
        birds(p, QPointF(150, 330), 4, 6, 49, QColor(80, 30, 60, 200));
      },
      [](QPainter& p) {
        const QColor c(36, 12, 32);
        const Hill hill{205, W + 2, 662, 104, 150, 50, false};
        fillGrad(p, hill.path(), c.lighter(135), c, 560, H);
        p.setBrush(c);
        p.drawPath(grassOn(215, W + 2, hill.line(), 24, 51));
        // Two dark ellipses on the hill read as boulders. They use the brush c set for the grass.
        p.drawEllipse(QPointF(300, 610), 26, 14);
        p.drawEllipse(QPointF(330, 598), 18, 12);
      },
  };
}

// ---- 3 moonlit lake -----------------------------------------------------------------------
QList<Layer> moonlight() {
  return {
      [](QPainter& p) {
        verticalGradient(p, QRectF(0, 0, W, H),
                         {{0, QColor(5, 8, 26)}, {0.35, QColor(14, 22, 62)}, {0.62, QColor(38, 56, 112)},
                          {0.7, QColor(52, 72, 128)}, {1, QColor(14, 22, 54)}});
      },
      [](QPainter& p) {
        // The wide blue glow and the tighter white one share the moon's centre (268, 206). The
        // three faint discs drawn over the 32-point moon are its craters.
        glow(p, QPointF(268, 206), 200, QColor(170, 192, 255, 90));
        glow(p, QPointF(268, 206), 60, QColor(230, 236, 255, 140));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(246, 244, 228));
        p.drawEllipse(QPointF(268, 206), 32, 32);
        p.setBrush(QColor(170, 170, 160, 40));
        p.drawEllipse(QPointF(258, 198), 8, 8);
        p.drawEllipse(QPointF(278, 216), 6, 6);
        p.drawEllipse(QPointF(274, 192), 4, 4);
      },
      [](QPainter& p) {
        QPainterPath band;
        band.addEllipse(QPointF(150, 250), 260, 46);
        // save/restore brackets the rotation. Translating to (150, 250), rotating -28° and
        // translating back turns about that point, and the transform must not reach the stars and
        // water drawn next.
        p.save();
        p.translate(150, 250);
        p.rotate(-28);
        p.translate(-150, -250);
        glow(p, QPointF(150, 250), 220, QColor(140, 150, 220, 26));
        p.restore();
        // 150 stars are scattered over y 64 to 444, above the ridge line.
        stars(p, QRectF(0, 64, W, 380), 150, 61, QColor(236, 240, 255));
        fillGrad(p, ridge(-2, W + 2, 470, 56, 70, 62, 474), QColor(40, 54, 104), QColor(30, 42, 88), 410, 474);
        // The water fills from y 470 to the bottom, getting darker downward.
        verticalGradient(p, QRectF(0, 470, W, H - 470),
                         {{0, QColor(30, 44, 92)}, {0.4, QColor(18, 28, 66)}, {1, QColor(8, 12, 34)}});
        Rng rng(63);
        p.setPen(Qt::NoPen);
        // This draws the moon's reflection, one streak every 5 points from y 476 to 636, which
        // makes 33 streaks. t = (y - 476)/170 thins and fades them with depth. At 476 the streak
        // is about 28–42 wide with alpha 150. At 636, t ≈ 0.94, so the width is about 3.5–17.5 and
        // the alpha is int(150·0.059) = 8. The streaks stay centred near the moon's x of 268, give
        // or take 6.
        for (double y = 476; y < 640; y += 5) {
          const double t = (y - 476) / 170;
          const double w = 26 * (1 - t) + rng.range(2, 16);
          p.setBrush(QColor(230, 234, 255, int(150 * (1 - t))));
          p.drawRoundedRect(QRectF(268 - w / 2 + rng.range(-6, 6), y, w, 1.6), 0.8, 0.8);
        }
      },
      [](QPainter& p) { fillGrad(p, leftRidge(226, 469, 200, 60, 64, 470), QColor(64, 80, 140), QColor(26, 36, 80), 260, 476); },
      [](QPainter& p) { fillGrad(p, Hill{-2, 210, 546, 92, 110, 65, true}.path(), QColor(26, 36, 78), QColor(14, 20, 50), 450, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 16, 40));
        Rng rng(66);
        for (int i = 0; i < 9; ++i) {
          // Nine pines step inward from x ≈ 6 to 142. Their heights shrink from about 200 to 88,
          // give or take 20, so the tallest stand at the edge.
          const double x = 6 + i * 17 + rng.range(-4, 4);
          const double h = 200 - i * 14 + rng.range(-20, 20);
          p.drawPath(pine(x, 580 + rng.range(-10, 14), h, h * 0.34));
        }
      },
      [](QPainter& p) {
        const QColor c(6, 9, 26);
        const Hill hill{-2, 168, 664, 80, 60, 67, true};
        fillGrad(p, hill.path(), QColor(14, 20, 48), c, 580, H);
        p.setBrush(c);
        p.drawPath(grassOn(-2, 150, hill.line(), 20, 68));
      },
      [](QPainter& p) { fillGrad(p, rightRidge(164, 469, 230, 70, 71, 470), QColor(70, 86, 148), QColor(28, 40, 84), 240, 474); },
      [](QPainter& p) { fillGrad(p, Hill{194, W + 2, 560, 100, 110, 72, false}.path(), QColor(24, 34, 74), QColor(12, 18, 46), 450, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        // A small cabin with a lit window among the pines.
        p.setBrush(QColor(12, 18, 44));
        QPainterPath cabin;
        // The cabin is a 40 × 26 body with a roof triangle from 276 to 328 that peaks at (302,
        // 522) and overlaps the body's top. WindingFill plus simplified() joins them into one
        // silhouette.
        cabin.addRect(QRectF(282, 542, 40, 26));
        cabin.moveTo(276, 544);
        cabin.lineTo(302, 522);
        cabin.lineTo(328, 544);
        cabin.closeSubpath();
        cabin.setFillRule(Qt::WindingFill);
        p.drawPath(cabin.simplified());
        // The glow is centred on the window, which is 291–300 by 549–557. The pen is cleared again
        // after glow so the window is drawn without an outline.
        glow(p, QPointF(296, 554), 26, QColor(255, 196, 110, 120));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 130));
        p.drawRect(QRectF(291, 549, 9, 8));
        p.setBrush(QColor(9, 14, 36));
        Rng rng(73);
        for (int i = 0; i < 7; ++i) {
          // Pines march left from W - 4 in steps of 19. Any that lands between 270 and 336 is
          // skipped so none hides the cabin, which spans 276–328. Two pines are added just outside
          // that gap afterwards.
          const double x = W - 4 - i * 19 + rng.range(-4, 4);
          if (x > 270 && x < 336) continue;
          const double h = 250 - i * 18 + rng.range(-20, 20);
          p.drawPath(pine(x, 590 + rng.range(-10, 10), h, h * 0.34));
        }
        p.drawPath(pine(262, 580, 150, 50));
        p.drawPath(pine(344, 586, 190, 62));
      },
      [](QPainter& p) {
        const QColor c(5, 8, 24);
        const Hill hill{204, W + 2, 666, 104, 60, 74, false};
        fillGrad(p, hill.path(), QColor(14, 20, 46), c, 560, H);
        p.setBrush(c);
        p.drawPath(grassOn(214, W + 2, hill.line(), 24, 75));
        fireflies(p, QRectF(230, 560, 140, 60), 5, 76, QColor(200, 230, 255));
      },
  };
}

// ---- 4 misty forest -----------------------------------------------------------------------
QList<Layer> forest() {
  return {
      [](QPainter& p) {
        verticalGradient(p, QRectF(0, 0, W, H),
                         {{0, QColor(12, 44, 46)}, {0.35, QColor(30, 92, 80)}, {0.6, QColor(112, 182, 150)},
                          {0.7, QColor(172, 222, 192)}, {1, QColor(64, 124, 98)}});
      },
      [](QPainter& p) {
        glow(p, QPointF(330, 60), 220, QColor(255, 250, 214, 120));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 6; ++i) {
          // There are six rays from the light at (330, 60). Ray i starts at 112° + 9i and is 3.4°
          // wide; with y pointing down, these aim down and to the left. At a length of 900 they
          // reach past the screen edges. Alternate rays use alpha 70 and 46.
          const double a0 = (112 + i * 9) * M_PI / 180, a1 = a0 + 3.4 * M_PI / 180;
          QPainterPath ray;
          ray.moveTo(330, 60);
          ray.lineTo(330 + 900 * std::cos(a0), 60 + 900 * std::sin(a0));
          ray.lineTo(330 + 900 * std::cos(a1), 60 + 900 * std::sin(a1));
          ray.closeSubpath();
          // The gradient runs from the light source toward (120, 560), so every ray fades to
          // transparent along the same direction.
          QLinearGradient g(330, 60, 120, 560);
          g.setColorAt(0, QColor(255, 252, 220, i % 2 ? 70 : 46));
          g.setColorAt(1, QColor(255, 252, 220, 0));
          p.setBrush(g);
          p.drawPath(ray);
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(96, 156, 132, 220));
        Rng rng(81);
        // The small pines overlap densely: a 7–12 step against widths of 16–24. The row runs from
        // -6 to W + 10 so no gap shows at either edge.
        for (double x = -6; x < W + 10; x += rng.range(7, 12)) {
          const double w = rng.range(16, 24);
          p.drawPath(pine(x, 482, rng.range(40, 70), w));
        }
        // A mist band spans y 430 to 530, peaking at 480. It is drawn over the tree line and under
        // the ground ridge.
        verticalGradient(p, QRectF(0, 430, W, 100),
                         {{0, QColor(230, 250, 240, 0)}, {0.5, QColor(230, 250, 240, 90)}, {1, QColor(230, 250, 240, 0)}});
        fillGrad(p, ridge(-2, W + 2, 484, 6, 80, 82, H), QColor(62, 124, 98), QColor(30, 78, 60), 480, H);
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(72, 134, 110));
        Rng rng(83);
        for (double x = 0; x < 200; x += rng.range(16, 24)) {
          const double w = rng.range(30, 40);
          // The height factor 1 - x/400 makes the trees shorter toward the middle. At x 200 they
          // are half their random height.
          const double h = rng.range(90, 140) * (1 - x / 400);
          p.drawPath(pine(x, 506 + rng.range(-4, 4), h, w));
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(46, 104, 84));
        Rng rng(84);
        for (double x = 4; x < 180; x += rng.range(22, 30)) {
          const double w = rng.range(44, 56);
          // This nearer row follows the same scheme but shrinks faster: at x 180 the factor is
          // 0.5.
          const double h = rng.range(150, 220) * (1 - x / 360);
          p.drawPath(pine(x, 548 + rng.range(-6, 6), h, w));
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        const QColor c(24, 62, 50);
        p.setBrush(c);
        QPainterPath trunk;
        // The trunk runs the full screen height. It narrows from 18–80 at the bottom to 34–66 at
        // the top, and its edges are gently curved.
        trunk.moveTo(18, H);
        trunk.cubicTo(30, 500, 26, 300, 34, 0);
        trunk.lineTo(66, 0);
        trunk.cubicTo(60, 300, 62, 500, 80, H);
        trunk.closeSubpath();
        p.drawPath(trunk);
        QPainterPath canopy;
        // The four crown circles overlap. WindingFill and simplified() merge them into one canopy
        // shape.
        canopy.setFillRule(Qt::WindingFill);
        for (auto [x, y, r] : {std::tuple{10.0, 70.0, 60.0}, {70.0, 40.0, 56.0}, {120.0, 90.0, 40.0}, {40.0, 140.0, 44.0}})
          canopy.addEllipse(QPointF(x, y), r, r);
        p.drawPath(canopy.simplified());
        p.setBrush(QColor(60, 120, 90, 110));
        p.drawEllipse(QPointF(96, 70), 26, 22);
        p.setBrush(c);
        p.drawPath(pine(130, 600, 300, 96));
      },
      [](QPainter& p) {
        const QColor c(16, 50, 40);
        fillGrad(p, Hill{-2, 172, 662, 60, 80, 85, true}.path(), QColor(28, 70, 54), c, 590, H);
        // Each tuple is an x position, a lean angle in degrees and a length. All four ferns grow
        // from y 650.
        for (auto [x, a, l] : {std::tuple{20.0, -30.0, 90.0}, {44.0, 8.0, 80.0}, {90.0, -10.0, 70.0}, {130.0, 20.0, 56.0}})
          fern(p, QPointF(x, 650), a, l, c);
        for (auto [x, y, r] : {std::tuple{70.0, 628.0, 12.0}, {92.0, 636.0, 8.0}}) {
          p.setPen(Qt::NoPen);
          p.setBrush(QColor(236, 226, 206));
          // The mushroom stem is 0.5r wide and 1.3r tall, hanging down from y.
          p.drawRect(QRectF(x - r * 0.25, y, r * 0.5, r * 1.3));
          p.setBrush(QColor(214, 76, 64));
          // drawChord takes angles in sixteenths of a degree, so 0 to 180·16 is the upper half of
          // the ellipse. For r = 12, the cap's flat base is at y + 1.2 = 629.2 and its top at
          // 618.4.
          p.drawChord(QRectF(x - r, y - r * 0.8, 2 * r, 1.8 * r), 0, 180 * 16);
          p.setBrush(QColor(255, 240, 230));
          p.drawEllipse(QPointF(x - r * 0.4, y - r * 0.35), r * 0.14, r * 0.14);
          p.drawEllipse(QPointF(x + r * 0.3, y - r * 0.5), r * 0.12, r * 0.12);
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(68, 130, 106));
        Rng rng(86);
        // This is the left row mirrored, walking leftward from W. Height falls off with the
        // distance from the right edge, W - x.
        for (double x = W; x > 170; x -= rng.range(16, 24)) {
          const double w = rng.range(30, 40);
          const double h = rng.range(90, 150) * (1 - (W - x) / 420);
          p.drawPath(pine(x, 508 + rng.range(-4, 4), h, w));
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(42, 98, 78));
        Rng rng(87);
        for (double x = W - 2; x > 196; x -= rng.range(22, 30)) {
          const double w = rng.range(44, 56);
          const double h = rng.range(160, 230) * (1 - (W - x) / 380);
          p.drawPath(pine(x, 552 + rng.range(-6, 6), h, w));
        }
      },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(22, 58, 46));
        // Two large near pines close off the right side. The 400-point one is taller than the band
        // of trees behind it.
        p.drawPath(pine(330, 610, 400, 124));
        p.drawPath(pine(252, 604, 250, 84));
      },
      [](QPainter& p) {
        const QColor c(14, 46, 36);
        fillGrad(p, Hill{204, W + 2, 664, 70, 80, 88, false}.path(), QColor(26, 66, 52), c, 590, H);
        for (auto [x, a, l] : {std::tuple{360.0, 30.0, 96.0}, {330.0, -6.0, 84.0}, {286.0, 14.0, 70.0}, {246.0, -20.0, 54.0}})
          fern(p, QPointF(x, 652), a, l, c);
        fireflies(p, QRectF(200, 470, 170, 150), 9, 89, QColor(220, 255, 140));
      },
  };
}

// ---- 5 neon city --------------------------------------------------------------------------
QList<Layer> neon() {
  // The lit-window colours are used only by the near skyline rows. The far rows pass an empty
  // list.
  const QList<QColor> windows{QColor(80, 240, 255), QColor(255, 90, 200), QColor(255, 214, 120)};
  return {
      [](QPainter& p) {
        // The stops at 0.7 and 0.71 jump from bright magenta to near-black, making a hard horizon
        // line instead of a blend.
        verticalGradient(p, QRectF(0, 0, W, H),
                         {{0, QColor(10, 4, 30)}, {0.4, QColor(40, 10, 74)}, {0.64, QColor(112, 24, 124)},
                          {0.7, QColor(150, 32, 132)}, {0.71, QColor(24, 6, 46)}, {1, QColor(14, 4, 30)}});
      },
      [](QPainter& p) {
        glow(p, QPointF(188, 420), 280, QColor(255, 60, 170, 110));
        QLinearGradient g(0, 320, 0, 470);
        g.setColorAt(0, QColor(255, 214, 96));
        g.setColorAt(1, QColor(255, 56, 146));
        QPainterPath sun;
        // The sun is a disc of radius 100 centred at (188, 420). Six horizontal slots are cut from
        // it, spaced 10.5 apart and growing from 1.5 to 7 points tall. For example, i = 5 gives y
        // 460.5 and height 7.
        sun.addEllipse(QPointF(188, 420), 100, 100);
        QPainterPath cuts;
        for (int i = 0; i < 6; ++i) {
          const double y = 408 + i * 10.5, hgt = 1.5 + i * 1.1;
          cuts.addRect(QRectF(60, y, 260, hgt));
        }
        QPainterPath clip;
        // Intersecting with the area above y 472 removes the part of the disc below the horizon,
        // which would otherwise reach down to 520.
        clip.addRect(QRectF(0, 0, W, 472));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(sun.subtracted(cuts).intersected(clip));
      },
      [](QPainter& p) {
        stars(p, QRectF(0, 64, W, 300), 70, 91, QColor(255, 220, 255));
        p.fillRect(QRectF(0, 472, W, H - 472), QColor(22, 6, 44));
        p.setPen(QPen(QColor(255, 90, 220, 150), 1));
        for (int i = 0; i < 14; ++i) {
          const double t = i / 13.0;
          const double y = 472 + (H - 472) * t * t;
          p.drawLine(QPointF(0, y), QPointF(W, y));
        }
        p.setPen(QPen(QColor(80, 230, 255, 120), 1));
        // Twenty-five lines fan out from the vanishing point (188, 472). They end at x = 188 + 70i
        // along the bottom, from -652 to 1028, so the outer ones leave the screen sideways.
        for (int i = -12; i <= 12; ++i) p.drawLine(QPointF(188, 472), QPointF(188 + i * 70, H));
        glow(p, QPointF(188, 472), 200, QColor(255, 80, 200, 60));
        // A 1.6-point bright line sits right at the horizon, covering the seam between the sky and
        // the floor.
        p.fillRect(QRectF(0, 471, W, 1.6), QColor(255, 140, 230));
      },
      [windows](QPainter& p) { skyline(p, -4, 150, 474, 30, 100, 92, QColor(52, 18, 92), {}, 476); },
      [windows](QPainter& p) { skyline(p, -4, 128, 560, 120, 260, 93, QColor(30, 10, 62), windows, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 6, 40));
        // A dark tower stands from y 180 to the bottom at the left edge.
        p.drawRect(QRectF(-2, 180, 52, H - 180));
        glow(p, QPointF(40, 330), 60, QColor(255, 60, 190, 120));
        // Each neon tube is stroked twice: a 3-wide coloured line, then a 1-wide near-white line
        // on top as its hot core. The ring below uses the same two-pass stroke.
        p.setPen(linePen(QColor(255, 120, 220), 3));
        p.drawLine(QPointF(40, 260), QPointF(40, 400));
        p.setPen(linePen(QColor(255, 255, 255, 220), 1));
        p.drawLine(QPointF(40, 260), QPointF(40, 400));
        glow(p, QPointF(96, 270), 70, QColor(60, 230, 255, 100));
        p.setPen(QPen(QColor(80, 240, 255), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(96, 270), 34, 34);
        p.setPen(QPen(QColor(230, 255, 255), 1.2));
        p.drawEllipse(QPointF(96, 270), 34, 34);
        p.setPen(QPen(QColor(80, 240, 255, 160), 1.5));
        // The cable hangs from the ring's lowest point, 270 + 34 = 304, down to 560.
        p.drawLine(QPointF(96, 304), QPointF(96, 560));
      },
      [](QPainter& p) { bokeh(p, QRectF(-10, 560, 180, 110), 9, 94, {QColor(255, 80, 200), QColor(80, 230, 255), QColor(180, 120, 255)}); },
      [windows](QPainter& p) { skyline(p, 228, W + 4, 474, 30, 110, 95, QColor(52, 18, 92), {}, 476); },
      [windows](QPainter& p) { skyline(p, 248, W + 4, 560, 130, 290, 96, QColor(30, 10, 62), windows, H); },
      [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(18, 6, 40));
        // A right-hand tower spans x 332 to 378, with a triangle sign and a cyan bar beside it.
        p.drawRect(QRectF(332, 150, 46, H - 150));
        glow(p, QPointF(282, 236), 80, QColor(255, 60, 190, 110));
        QPainterPath tri;
        tri.moveTo(282, 196);
        tri.lineTo(318, 258);
        tri.lineTo(246, 258);
        tri.closeSubpath();
        p.setBrush(Qt::NoBrush);
        // The round cap and join keep the triangle's corners soft. The 1.2-wide pale stroke
        // repeats the core trick used for the left tubes.
        p.setPen(QPen(QColor(255, 70, 190), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tri);
        p.setPen(QPen(QColor(255, 220, 250), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tri);
        glow(p, QPointF(338, 360), 40, QColor(80, 230, 255, 110));
        p.setPen(linePen(QColor(80, 240, 255), 3));
        p.drawLine(QPointF(338, 300), QPointF(338, 420));
      },
      [](QPainter& p) {
        bokeh(p, QRectF(210, 560, 180, 110), 9, 97, {QColor(80, 230, 255), QColor(255, 80, 200), QColor(255, 200, 90)});
        fireflies(p, QRectF(200, 500, 170, 160), 6, 98, QColor(255, 120, 230));
      },
  };
}

QList<Layer> layersOf(int n) {
  // Any n other than 1–4, including 0, negatives and 6 or more, falls through to the neon scene.
  switch (n) {
    case 1: return dawn();
    case 2: return sunset();
    case 3: return moonlight();
    case 4: return forest();
    default: return neon();
  }
}

// Hairline colours under each scene's navigation bar.
QColor accentOf(int n) {
  // As in layersOf, any n other than 1–4 gets the neon accent.
  switch (n) {
    case 1: return QColor(255, 255, 255, 120);
    case 2: return QColor(255, 184, 120, 170);
    case 3: return QColor(160, 180, 255, 150);
    case 4: return QColor(150, 236, 196, 150);
    default: return QColor(255, 70, 190, 200);
  }
}

}  // namespace

// Each layer lambda paints into its own W × H image from draw. The result holds one image per
// layer, in list order.
QList<QImage> sceneLayers(int n) {
  QList<QImage> out;
  for (const Layer& layer : layersOf(n)) out.append(draw(W, H, layer));
  return out;
}

QImage sceneNavBar(int n) {
  // The bar is only 64 points tall, so the full-screen sky gradient shows just its top 64 points.
  // Building all layersOf(n) is needed only to reach index 0.
  return draw(W, 64, [n](QPainter& p) {
    layersOf(n)[0](p);  // the sky continues under the bar, slightly deeper
    // A black overlay with alpha 56 deepens the sky. A half-point accent line is drawn along the
    // bottom edge, at 63.5.
    p.fillRect(QRectF(0, 0, W, 64), QColor(0, 0, 0, 56));
    p.fillRect(QRectF(0, 63.5, W, 0.5), accentOf(n));
  });
}

void makeScenes(Registry& r) {
  for (int n = 1; n <= 5; ++n) {
    const QList<QImage> layers = sceneLayers(n);
    // The names are numbered from 1, so scene_1_bg1 is the sky and scene_1_bg11 the nearest right
    // piece.
    for (int k = 0; k < layers.size(); ++k) r.png(QString("scene_%1_bg%2").arg(n).arg(k + 1), layers[k]);
    r.png(QString("scene_%1_nav").arg(n), sceneNavBar(n));
    // The detail picture (375 x 319 pt): the scene at rest around its horizon, darkened at the
    // top where the scene's name is written over it.
    QImage full = canvas(W, H);
    QPainter p(&full);
    // The layers are drawn in list order, so nearer pieces cover farther ones.
    for (const QImage& l : layers) p.drawImage(0, 0, l);
    p.end();
    // The crop is placed so the horizon at y 470 sits 62% of the way down. For a width of 375,
    // detailH = 318.75 and y0 = 470 - 197.6 = 272.4 points. copy() works in pixels, so both
    // numbers are multiplied by kScale; at a scale of 2 that gives pixel row 545 and a height of
    // 638.
    const double detailH = W * 0.85;
    const int y0 = int(std::lround((470 - detailH * 0.62) * kScale));
    QImage detail = full.copy(0, y0, full.width(), int(std::lround(detailH * kScale)));
    QPainter d;
    // d is opened with beginPoints, and the gradient rectangle below is given in points, W wide
    // and 70 tall.
    beginPoints(d, detail);
    // The top 70 points fade from black at alpha 110 to clear, giving the scene name written over
    // it a darker ground.
    verticalGradient(d, QRectF(0, 0, W, 70), {{0, QColor(0, 0, 0, 110)}, {1, QColor(0, 0, 0, 0)}});
    d.end();
    r.png(QString("scene%1").arg(n), detail);
  }
}

}  // namespace art
