#include "scenes/HomeCarouselModel.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "scenes/DownLoadSceneMgr.h"
#include "scenes/SceneManager.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const char* kBuiltInTip = "拍照光源";

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The leading integer of a text ("12abc" → 12, "abc" → 0), as colour texts are read.
int leadingInt(const QString& text) {
  static const QRegularExpression number("^\\s*([+-]?\\d+)");
  const auto m = number.match(text);
  if (!m.hasMatch()) return 0;
  bool ok = false;
  const qlonglong v = m.captured(1).left(12).toLongLong(&ok);
  return ok ? int(std::clamp<qlonglong>(v, -100000, 100000)) : 0;
}

QString builtInKey(int page) { return QString("scene%1").arg(page + 1); }
QString downloadedKey(int page) { return QString("scene_%1").arg(page + 1); }

}  // namespace

HomeCarouselModel::HomeCarouselModel(SceneManager& scenes, DownLoadSceneMgr& catalogue, double pageWidth,
                                     double pageHeight, QObject* parent)
    : QObject(parent), m_scenes(scenes), m_catalogue(catalogue), m_w(pageWidth), m_h(pageHeight) {
  m_tipText = kBuiltInTip;
  // Set 1 starts empty with its pieces off to the sides; set 5 above it shows scene 1 in place.
  resetSideSceneImageView(1);
  resetMainSceneImageView(5);
  m_set5.page = 0;
  m_topSet = 5;
}

void HomeCarouselModel::setPageSize(double width, double height) {
  if (width == m_w && height == m_h) return;
  const double old = m_w;
  m_w = width;
  m_h = height;
  // Pieces parked at a side follow the new width; pieces in place stay in place.
  for (int s : {1, 5}) {
    SceneSet& set = mutableSet(s);
    for (int k = 4; k <= kLayerCount; ++k) {
      double& x = set.x[k - 1];
      x = old > 0 ? x / old * width : 0;
    }
    emit layersChanged(s, 0);
  }
}

void HomeCarouselModel::loadSceneCounts() {
  m_pageRows.clear();
  m_defaultSceneCount = m_scenes.returnDefaultSceneCount() + m_catalogue.returnCountWhere("isDownload", "1");
  m_allSceneCount = m_defaultSceneCount + undownloadedCount();
  emit pagesReloaded();
}

void HomeCarouselModel::applyCatalogue(const QList<QVariantMap>& undownloaded) {
  m_byId = false;
  m_undownIds.clear();
  m_undownDataArr = undownloaded;
  catalogueApplied();
}

void HomeCarouselModel::applyCatalogueIds(const QList<qint64>& undownloadedIds) {
  m_byId = true;
  m_undownDataArr.clear();
  m_undownIds = undownloadedIds;
  catalogueApplied();
}

QVariantMap HomeCarouselModel::undownloadedEntry(int index) const {
  if (index < 0 || index >= undownloadedCount()) return {};
  if (!m_byId) return m_undownDataArr.at(index);
  if (auto it = m_entries.constFind(index); it != m_entries.cend()) return *it;
  // Only the entries of pages shown are read; a long swipe does not keep them all.
  if (m_entries.size() >= 256) m_entries.clear();
  const QVariantMap entry = m_catalogue.unDownloadedEntry(m_undownIds.at(index));
  m_entries.insert(index, entry);
  return entry;
}

QList<QVariantMap> HomeCarouselModel::undownDataArr() const {
  if (!m_byId) return m_undownDataArr;
  QList<QVariantMap> all;
  for (int i = 0; i < undownloadedCount(); ++i) all.append(undownloadedEntry(i));
  return all;
}

void HomeCarouselModel::catalogueApplied() {
  m_pageRows.clear();
  m_entries.clear();
  m_allSceneCount = m_defaultSceneCount + undownloadedCount();
  // A reply lands whenever the network brings it: the texts stay those of the page the
  // carousel rests on (page 0's would sit over another scene), only refreshed.
  changedLabelsWithScene(m_restingPage, 1);
  emit pagesReloaded();
}

void HomeCarouselModel::finishDownloadNewScene() {
  m_pageRows.clear();
  m_entries.clear();
  m_defaultSceneCount = m_scenes.returnDefaultSceneCount() + m_catalogue.returnCountWhere("isDownload", "1");
  if (m_byId) {
    m_undownIds = m_catalogue.returnUnDownloadedIds();
  } else {
    m_undownDataArr = m_catalogue.returnAllUnDownloadSceneVia("isDownload", "0");
  }
  m_allSceneCount = m_defaultSceneCount + undownloadedCount();
  const int p = m_defaultSceneCount - 1;
  m_restingPage = p;
  emit pagesReloaded();
  emit scrollToPageRequested(p, true);
  // The new scene goes into the set its page's parity gives, so that the next drag finds it
  // where the paging rule expects; it slides in from the sides above the other set.
  m_isOddScene = p % 2 != 0;
  const int incoming = m_isOddScene ? 5 : 1;
  const int outgoing = m_isOddScene ? 1 : 5;
  loadSceneImagesData(p, incoming);
  resetSideSceneImageView(incoming);
  SceneSet& in = mutableSet(incoming);
  in.alpha = {1, 1, 1};
  raise(incoming);
  emit layersChanged(incoming, 0);
  setUpMainSceneImageFrameAfterViolentScroll(incoming);
  resetSideSceneImageView(outgoing);
  emit layersChanged(outgoing, 0);
  m_lastX = 0;
  m_currentPage = p;
  m_startOffsetX = p * m_w;
  changedMirrorSceneWiaLedLightMode(p);
  changedLabelsWithScene(p, 1);
}

void HomeCarouselModel::willDisplayPage(int row) {
  m_nextPage = row;
  if (row % 2 != 0) {
    m_isOddScene = true;
    loadSceneImagesData(row, 5);
    resetMainSceneImageView(1);
    resetSideSceneImageView(5);
  } else {
    m_isOddScene = false;
    loadSceneImagesData(row, 1);
    resetMainSceneImageView(5);
    resetSideSceneImageView(1);
  }
  emit layersChanged(1, 0);
  emit layersChanged(5, 0);
}

void HomeCarouselModel::beginDrag(double offsetX) {
  m_startOffsetX = offsetX;
  m_currentPage = pageAt(offsetX);
  // Each drag measures its pieces' moves from its own start; a distance left over from the
  // previous drag would throw the incoming pieces off by that much on the first step.
  m_lastX = 0;
  m_labelTexts = {};
}

void HomeCarouselModel::scrollTo(double x) {
  if (m_w <= 0) return;
  if (x <= 0 || x >= (m_defaultSceneCount - 1) * m_w) return;
  double d = 0;
  if (x < m_startOffsetX) {
    d = m_w * m_currentPage - x;
  } else if (x > m_startOffsetX) {
    d = x - m_w * m_currentPage;
  }
  if (m_currentPage >= 0 && m_currentPage < m_defaultSceneCount) {
    const double a = 1.2 * d / m_w;
    // The incoming page's texts are read once per drag; only their fade follows the steps.
    if (m_labelTexts.page != m_nextPage) m_labelTexts = readLabelTexts(m_nextPage);
    showLabels(a);
    changedSceneViaMode(m_nextPage);
    if (m_isOddScene) {
      movingNewSceneWithOffset(d, 5);
      movingOldSceneWithOffset(-d, 1);
    } else {
      movingNewSceneWithOffset(d, 1);
      movingOldSceneWithOffset(-d, 5);
    }
  }
  m_lastX = d;
}

void HomeCarouselModel::restAt(double offsetX) {
  const int p = pageAt(offsetX);
  m_restingPage = p;
  m_isOddScene = p % 2 != 0;
  const int set = m_isOddScene ? 5 : 1;
  // The resting page's set ends opaque and on top, so no half-faded step of a quick flick
  // leaves the previous scene showing through.
  if (sceneSet(set).page == p) {
    mutableSet(set).alpha = {1, 1, 1};
    raise(set);
    emit layersChanged(set, 0);
  }
  setUpMainSceneImageFrameAfterViolentScroll(set);
  changedMirrorSceneWiaLedLightMode(p);
  changedLabelsWithScene(p, 1);
}

void HomeCarouselModel::changedMirrorSceneWiaLedLightMode(int page) {
  if (page < 0) return;
  changedSceneViaMode(page);
  if (page >= m_defaultSceneCount) return;  // not downloaded: its page offers the download
  if (page >= kBuiltInPages) {
    const QString code = readLabelTexts(page).lightCode;
    if (code.isEmpty()) {
      qCWarning(lcApp).noquote() << "no light code for" << downloadedKey(page);
      return;
    }
    emit sceneLightCode(code);
    return;
  }
  m_currentlightMode = page + 1;
  emit sceneLightChange(page + 1, kFullIntensity);
}

void HomeCarouselModel::changedSceneViaMode(int page) {
  if (page < 0) return;
  if (page >= m_defaultSceneCount) {
    platform::NotificationCenter::defaultCenter().post("showToast", QVariant(page));
  }
  // Each drag step lands here; the bar is only redrawn when its picture changes.
  const Picture picture = navigationPicture(page);
  if (picture == m_currentNavBg) return;
  m_currentNavBg = picture;
  emit navigationPictureChanged();
}

void HomeCarouselModel::changedLabelsWithScene(int page, double alpha) {
  m_labelTexts = readLabelTexts(page);
  showLabels(alpha);
}

HomeCarouselModel::LabelTexts HomeCarouselModel::readLabelTexts(int page) const {
  // A page's rows are read once: the stores change only with a catalogue reply or a finished
  // download, and both clear what was read.
  if (auto it = m_pageRows.constFind(page); it != m_pageRows.cend()) return *it;
  LabelTexts t = queryLabelTexts(page);
  m_pageRows.insert(page, t);
  return t;
}

HomeCarouselModel::LabelTexts HomeCarouselModel::queryLabelTexts(int page) const {
  LabelTexts t;
  t.page = page;
  if (page >= 0 && page < m_defaultSceneCount && page < kBuiltInPages) {
    t.tip = kBuiltInTip;
    t.tipRGB = m_scenes.getRGBWithsceneName(builtInKey(page), "tipRGB", "scenename");
    t.lightRGB = m_scenes.getRGBWithsceneName(builtInKey(page), "lightRGB", "scenename");
    t.name = m_scenes.getRGBWithsceneName(builtInKey(page), "cnname", "scenename");
  } else if (page >= kBuiltInPages && page < m_defaultSceneCount) {
    const QString key = downloadedKey(page);
    t.tip = m_catalogue.getContent(key, "scenename", "tipStr");
    t.tipRGB = m_catalogue.getContent(key, "scenename", "tipRGB");
    t.lightRGB = m_catalogue.getContent(key, "scenename", "lightRGB");
    t.name = m_catalogue.getContent(key, "scenename", "lightStr");
    t.lightCode = m_catalogue.getContent(key, "scenename", "lightCode");
  } else if (isUndownloadedPage(page)) {
    const QString lightStr = undownloadedEntry(page - m_defaultSceneCount).value("lightStr").toString();
    t.tip = m_catalogue.getContent(lightStr, "lightStr", "tipStr");
    t.tipRGB = m_catalogue.getContent(lightStr, "lightStr", "tipRGB");
    t.lightRGB = m_catalogue.getContent(lightStr, "lightStr", "lightRGB");
    t.name = lightStr;
  } else {
    t.keepsTip = true;
  }
  return t;
}

void HomeCarouselModel::showLabels(double alpha) {
  const LabelTexts& t = m_labelTexts;
  if (!t.keepsTip) m_tipText = t.tip;
  colorFromText(t.tipRGB, alpha, &m_tipColor);
  colorFromText(t.lightRGB, alpha, &m_nameColor);
  m_nameText = t.name.isNull() ? QString("") : t.name;
  if (m_tipText.isNull()) m_tipText = "";
  m_numberOfPages = m_allSceneCount;
  m_pageControlCurrent = m_allSceneCount > 0 ? std::clamp(t.page, 0, m_allSceneCount - 1) : 0;
  emit labelsChanged();
}

HomeCarouselModel::Picture HomeCarouselModel::layerPicture(int page, int layer) const {
  if (page < 0 || layer < 1 || layer > kLayerCount) return {};
  // Built-in pictures are resources and exist whatever the table says; set 5 shows scene 1's
  // before any count is known.
  if (page < kBuiltInPages) return builtInLayerPicture(page, layer);
  if (page >= m_defaultSceneCount) return {};
  return {QString(), DownLoadSceneMgr::scenePictureFile(page + 1, layer), false};
}

HomeCarouselModel::Picture HomeCarouselModel::builtInLayerPicture(int page, int layer) {
  if (page < 0 || page >= kBuiltInPages || layer < 1 || layer > kBuiltInLayers) return {};
  return {QString("scene_%1_bg%2").arg(page + 1).arg(layer), QString(), false};
}

HomeCarouselModel::Picture HomeCarouselModel::navigationPicture(int page) const {
  if (page >= 0 && page < m_defaultSceneCount) {
    if (page < kBuiltInPages) return {QString("scene_%1_nav").arg(page + 1), QString(), true};
    return {QString(), DownLoadSceneMgr::scenePictureFile(page + 1, 0), false};
  }
  return {"home_nav_bg", QString(), true};
}

bool HomeCarouselModel::colorFromText(const QString& text, double alpha, QColor* color) {
  if (!color || text.isEmpty()) return false;
  const QStringList parts = text.split('-');
  if (parts.size() <= 2) return false;
  auto channel = [&](int i) { return clamp01(leadingInt(parts.at(i)) / 255.0); };
  *color = QColor::fromRgbF(float(channel(0)), float(channel(1)), float(channel(2)), float(clamp01(alpha)));
  return true;
}

void HomeCarouselModel::loadSceneImagesData(int page, int set) {
  if (page < 0 || page >= m_defaultSceneCount) return;
  mutableSet(set).page = page;
  emit setContentChanged(set);
}

void HomeCarouselModel::resetMainSceneImageView(int set) {
  SceneSet& s = mutableSet(set);
  for (int k = 4; k <= kLayerCount; ++k) s.x[k - 1] = 0;
}

void HomeCarouselModel::resetSideSceneImageView(int set) {
  SceneSet& s = mutableSet(set);
  for (int k = 1; k <= 3; ++k) s.x[k - 1] = 0;
  for (int k = 4; k <= kLayerCount; ++k) s.x[k - 1] = isLeftPiece(s.page, k) ? -m_w : m_w;
}

bool HomeCarouselModel::isLeftPiece(int page, int layer) {
  // A downloaded scene's fifth left piece is picture 8, which a built-in scene has on the right.
  if (layer == 8) return page >= kBuiltInPages;
  return layer >= 4 && layer <= 7;
}

void HomeCarouselModel::setUpMainSceneImageFrameAfterViolentScroll(int set) {
  resetMainSceneImageView(set);
  emit layersChanged(set, kSnapMs);
}

void HomeCarouselModel::movingNewSceneWithOffset(double distance, int set) {
  SceneSet& s = mutableSet(set);
  const double a = clamp01(1.2 * distance / m_w);
  s.alpha = {a, a, a};
  raise(set);
  const double step = distance - m_lastX;
  for (int k = 4; k <= kLayerCount; ++k) s.x[k - 1] += isLeftPiece(s.page, k) ? step : -step;
  emit layersChanged(set, 0);
}

void HomeCarouselModel::movingOldSceneWithOffset(double distance, int set) {
  SceneSet& s = mutableSet(set);
  const double a = clamp01(1 - 1.2 * distance / m_w);
  s.alpha = {a, a, a};
  const double step = m_lastX + distance;
  for (int k = 4; k <= kLayerCount; ++k) s.x[k - 1] += isLeftPiece(s.page, k) ? step : -step;
  emit layersChanged(set, 0);
}

void HomeCarouselModel::raise(int set) {
  m_topSet = set;
  emit setRaised(set);
}

int HomeCarouselModel::pageAt(double offsetX) const {
  if (m_w <= 0) return 0;
  // Offsets that land a hair short of a page boundary still belong to that page.
  return int(std::trunc(offsetX / m_w + 1e-6));
}

QString HomeCarouselModel::hexStringFromString(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toHex());
}
