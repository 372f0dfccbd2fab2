/*
 * Draws the home carousel from the model's state. The constructor builds 26 layer views (tags
 * 11-23 and 51-63), the paging strip, the two texts and the dots, then wires the model's signals
 * to the slots below. setContentChanged reloads a set's thirteen pictures, layersChanged places or
 * animates them, setRaised restacks them, and labelsChanged refreshes the texts and dots.
 * resizeEvent hands the new size to the model before placing anything, so the positions the view
 * reads are worked out for the new width.
 */
#include "scenes/HomeCarouselView.h"

#include "common/Helpers.h"
#include "platform/ui/Image.h"
#include "scenes/HomeCarouselModel.h"
#include "scenes/HomePageControl.h"
#include "scenes/HomeScenePager.h"
#include "scenes/SceneLayerView.h"
#include "scenes/SceneMotion.h"
#include "scenes/ScenePicture.h"
#include "platform/ui/PlainText.h"

#include <QLabel>
#include <QPixmapCache>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {
// Sample tip: layoutLabels never makes the tip box shorter than this text wrapped at 120 points,
// so a short or empty tip does not move the name and dots.
const char* kTipSample = "拍照光源";
// Layers are decoded at the screen's pixel ratio (one full-screen picture each). The picture
// cache holds what the screen needs: the resting page and its two neighbours, plus the small
// pictures of the bars and buttons; pages further away are decoded again when shown.
constexpr int kPagesKept = 3;
// The cache limit in KB is 13 layers times one screen picture, times 3 pages, plus 2048. For
// example, 4,000,000 bytes a picture gives 52,000,000 a page, and 3 × 52,000,000 / 1024 = 152,343,
// so the limit is 154,391 KB.
constexpr int kSmallPicturesKb = 2 * 1024;
int pictureCacheKb(const QSize& points) {
  // qint64 keeps the product from overflowing before it is divided down to KB.
  const qint64 page = HomeCarouselModel::kLayerCount * platform::Image::screenPictureBytes(points);
  return int(kPagesKept * page / 1024) + kSmallPicturesKb;
}

// A QLabel draws its text in the palette's WindowText role, so the colour is set there.
void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
}  // namespace

HomeCarouselView::HomeCarouselView(HomeCarouselModel* model, QWidget* parent) : QWidget(parent), m_model(model) {
  setObjectName("homeCarousel");
  // The global pixmap cache limit is only ever raised here; a larger limit set elsewhere stays.
  QPixmapCache::setCacheLimit(std::max(QPixmapCache::cacheLimit(), pictureCacheKb(layerPoints())));
  // Set 1 first, set 5 above it, then the strip; the texts go on top.
  for (int set : {1, 5}) {
    for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) {
      // Tag 10 × set + k. Set 1 is created first, so set 5 starts above it in sibling order, and
      // the pager created next sits above both.
      auto* layer = new SceneLayerView(10 * set + k, this);
      m_layers.insert(10 * set + k, layer);
    }
  }
  m_pager = new HomeScenePager(model, this);

  m_tipLabel = platform::PlainText::label(kTipSample, this);
  m_tipLabel->setObjectName("tipLabel");
  m_tipLabel->setAlignment(Qt::AlignCenter);
  m_tipLabel->setWordWrap(true);
  m_nameLabel = platform::PlainText::label(QString(), this);
  m_nameLabel->setObjectName("nameLabel");
  m_nameLabel->setAlignment(Qt::AlignCenter);
  for (QLabel* label : {m_tipLabel, m_nameLabel}) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(label, Qt::white);
  }
  m_pageControl = new HomePageControl(this);
  m_pageControl->setObjectName("pageControl");

  connect(model, &HomeCarouselModel::setContentChanged, this, &HomeCarouselView::loadSet);
  connect(model, &HomeCarouselModel::layersChanged, this, &HomeCarouselView::placeLayers);
  connect(model, &HomeCarouselModel::setRaised, this, &HomeCarouselView::stackSet);
  connect(model, &HomeCarouselModel::labelsChanged, this, &HomeCarouselView::updateLabels);
  connect(model, &HomeCarouselModel::pagesReloaded, m_pager, &HomeScenePager::reloadData);
  // The offset is page × pager width: page 6 on a 375-wide strip goes to 2250.
  connect(model, &HomeCarouselModel::scrollToPageRequested, this,
          [this](int page, bool animated) { m_pager->setContentOffset(page * m_pager->width(), animated); });

  // The model's current state is pulled once here, because its signals only report later changes.
  loadSet(1);
  loadSet(5);
  stackSet(model->topSet());
  m_pager->reloadData();
  updateLabels();
  layoutLabels();
}

QSize HomeCarouselView::layerPoints() const {
  return QSize(int(std::lround(m_model->pageWidth())), int(std::lround(m_model->pageHeight())));
}

bool HomeCarouselView::isSmallScreen(const QSize& points) {
  // Points are doubled to pixels, so only 320 × 480 and 320 × 568 point screens count as small.
  const QSize pixels = points * 2;
  return pixels == QSize(640, 960) || pixels == QSize(640, 1136);
}

void HomeCarouselView::loadSet(int set) {
  const int page = m_model->sceneSet(set).page;
  if (page < 0) return;  // an empty set keeps what it holds
  for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) {
    // All thirteen layers are reloaded from the set's page and trimmed to the page size.
    const platform::Image::Trimmed picture = ScenePicture::layerPixmap(m_model->layerPicture(page, k), layerPoints());
    m_layers.value(10 * set + k)->setPicture(picture.pixmap, picture.area, picture.size);
  }
}

void HomeCarouselView::placeLayers(int set, int animationMs) {
  auto& scheduler = platform::Scheduler::instance();
  // A new placement cancels the set's running animation first, so two timers never move the same
  // layers.
  if (m_layerAnimations.contains(set)) scheduler.cancel(m_layerAnimations.take(set));
  const HomeCarouselModel::SceneSet& state = m_model->sceneSet(set);
  const int w = width();
  const int h = height();
  // Backdrop alphas are applied at once; only the positions are animated.
  for (int k = 1; k <= 3; ++k) m_layers.value(10 * set + k)->setAlpha(state.alpha[k - 1]);
  if (animationMs <= 0) {
    for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k)
      m_layers.value(10 * set + k)->setGeometry(int(std::lround(state.x[k - 1])), 0, w, h);
    return;
  }
  QList<int> from;
  // The animation starts from where the layers are drawn now, not from the model's earlier values.
  for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) from.append(m_layers.value(10 * set + k)->x());
  const qint64 start = scheduler.nowMs();
  m_layerAnimations.insert(set, scheduler.every(HomeScenePager::kFrameMs, [this, set, from, start, animationMs] {
    // t runs from 0 to 1 over animationMs: with kSnapMs (200), a frame at 100 ms gives t = 0.5
    // before easing.
    const double t = std::min(1.0, (platform::Scheduler::instance().nowMs() - start) / double(animationMs));
    // The target is read on every frame, so a model update during the move redirects it.
    const HomeCarouselModel::SceneSet& target = m_model->sceneSet(set);
    for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) {
      const double x = from[k - 1] + (target.x[k - 1] - from[k - 1]) * SceneMotion::easeInOut(t);
      m_layers.value(10 * set + k)->setGeometry(int(std::lround(x)), 0, width(), height());
    }
    // t is clamped to 1, so the last frame lands exactly on the target before the timer removes
    // itself.
    if (t >= 1) platform::Scheduler::instance().cancel(m_layerAnimations.take(set));
  }, this));
}

void HomeCarouselView::stackSet(int set) {
  // m_stackedSet starts at 0, so the first call always restacks.
  if (set == m_stackedSet) return;
  m_stackedSet = set;
  // Raising layers 1 to 13 in order keeps their order within the set and puts the whole set above
  // the other; the strip, texts and dots are then raised again so they stay on top.
  for (int k = 1; k <= HomeCarouselModel::kLayerCount; ++k) m_layers.value(10 * set + k)->raise();
  m_pager->raise();
  m_tipLabel->raise();
  m_nameLabel->raise();
  m_pageControl->raise();
}

void HomeCarouselView::updateLabels() {
  // Called on every drag step: the texts stay above the sets (stackSet sees to that) and their
  // places only change with the size, the number of dots or the tip's number of lines.
  const bool tipChanged = m_model->tipText() != m_laidOutTip;
  platform::PlainText::set(m_tipLabel, m_model->tipText());
  setTextColor(m_tipLabel, m_model->tipColor());
  platform::PlainText::set(m_nameLabel, m_model->nameText());
  setTextColor(m_nameLabel, m_model->nameColor());
  // Read before setNumberOfPages, which would otherwise hide the change.
  const bool dotsChanged = m_pageControl->numberOfPages() != m_model->numberOfPages();
  m_pageControl->setNumberOfPages(m_model->numberOfPages());
  m_pageControl->setCurrentPage(m_model->pageControlCurrentPage());
  if (dotsChanged || tipChanged) layoutLabels();
}

void HomeCarouselView::layoutLabels() {
  const double w = width();
  const double h = height();
  const QSize points = size();
  const bool small = isSmallScreen(points);
  const bool small960 = points * 2 == QSize(640, 960);

  QFont tipFont = font();
  tipFont.setPixelSize(small ? 16 : 18);
  m_tipLabel->setFont(tipFont);
  // At least one line; a catalogue tip that wraps gets its lines below the first, so none is
  // cut or pushed up under the bar.
  m_laidOutTip = m_model->tipText();
  // The larger of the sample's and the tip's wrapped heights at 120 wide, rounded up.
  const int tipHeight = int(std::ceil(std::max(Helpers::heightOfString(kTipSample, tipFont, 120),
                                               Helpers::heightOfString(m_laidOutTip, tipFont, 120))));
  // For example, with h = 667 the tip starts at 73.37, drawn at 73.
  const double tipY = 0.11 * h;
  m_tipLabel->setGeometry(int(std::lround(w / 2 - 60)), int(std::lround(tipY)), 120, tipHeight);

  QFont nameFont = font();
  nameFont.setPixelSize(small ? 14 : 16);
  m_nameLabel->setFont(nameFont);
  const double tipBottom = tipY + tipHeight;
  // The gap under the tip is 5 points on 320 × 480, 3% of the height on 320 × 568, and 5%
  // elsewhere. With h = 667 and a 22-high tip, 95.37 + 33.35 puts the name at 129.
  const double nameY = small960 ? tipBottom + 5 : (small ? tipBottom + 0.03 * h : tipBottom + 0.05 * h);
  m_nameLabel->setGeometry(int(std::lround(w / 2 - 60)), int(std::lround(nameY)), 120, 20);

  const QRectF bounds = m_model->pageControlBounds();
  // The dots are centred 28 points below the name's top (20 for the label, 8 more). With 7 pages
  // the bounds are 140 × 8, at x = w / 2 − 70.
  const double centreY = nameY + 20 + 8;
  m_pageControl->setGeometry(int(std::lround(w / 2 - bounds.width() / 2)), int(std::lround(centreY - bounds.height() / 2)),
                             int(std::lround(bounds.width())), int(std::lround(bounds.height())));
}

void HomeCarouselView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model gets the size before placeLayers reads the positions it derives from the width.
  m_model->setPageSize(width(), height());
  m_pager->setGeometry(0, 0, width(), height());
  placeLayers(1, 0);
  placeLayers(5, 0);
  layoutLabels();
}
