#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <array>

class DownLoadSceneMgr;
class SceneManager;

// The paging logic of the home scene carousel, without pixels. The view feeds it the scroll
// events (a cell about to be shown, drag begins, each scroll step, rest) and draws what it
// decides: which scene each of the two picture sets holds and where its layers sit, the texts,
// the page control, the navigation-bar picture, and the light command when the carousel rests.
//
// Pages: 0-4 the built-in scenes, then the downloaded ones up to defaultSceneCount - 1, then
// the scenes the server offers that are not downloaded yet, up to allSceneCount - 1.
class HomeCarouselModel : public QObject {
  Q_OBJECT
public:
  // Layers 1-3 backdrop, then the pieces in picture order: a downloaded scene has five left
  // (4-8) and five right (9-13), a built-in scene four left (4-7) and four right (8-11).
  static constexpr int kLayerCount = 13;
  static constexpr int kBuiltInLayers = 11;  // the pictures of a built-in scene
  static constexpr int kBuiltInPages = 5;
  static constexpr int kFullIntensity = 100;
  static constexpr int kSnapMs = 200;

  // A picture either from the resources (by name) or from a file of a downloaded scene.
  struct Picture {
    QString resource;
    QString file;
    bool stretchable = false;  // drawn with 2-point caps
    bool isNull() const { return resource.isEmpty() && file.isEmpty(); }
    bool operator==(const Picture&) const = default;
  };

  // One of the two sets of kLayerCount (13) full-screen layers (set 1: tags 11-23, set 5: tags
  // 51-63); a built-in scene leaves layers 12 and 13 empty.
  struct SceneSet {
    int page = -1;                          // page whose pictures it holds; -1 none
    std::array<double, kLayerCount> x{};    // horizontal position of layer k at index k - 1
    std::array<double, 3> alpha{1, 1, 1};   // backdrop layers 1-3
  };

  HomeCarouselModel(SceneManager& scenes, DownLoadSceneMgr& catalogue, double pageWidth, double pageHeight,
                    QObject* parent = nullptr);

  // Page geometry (the screen's width and height). Layers are re-placed for the new width.
  void setPageSize(double width, double height);
  double pageWidth() const { return m_w; }
  double pageHeight() const { return m_h; }

  // Counts from the stores: built-in rows plus downloaded catalogue rows; keeps the
  // not-downloaded entries it already has.
  void loadSceneCounts();
  // A successful catalogue reply: the not-downloaded entries in table order (as the catalogue
  // store lists them), the page count, the resting page's labels, and a reload of the pages.
  void applyCatalogue(const QList<QVariantMap>& undownloaded);
  // The same with the entries' row ids: each entry is read from the store when a page shows it.
  void applyCatalogueIds(const QList<qint64>& undownloadedIds);
  // Every picture of a scene is stored: recount and move to the new scene, which is the last
  // local page, sending its light code.
  void finishDownloadNewScene();

  // Scroll events.
  void willDisplayPage(int row);
  void beginDrag(double offsetX);
  void scrollTo(double offsetX);
  void restAt(double offsetX);

  // The scene change of page p: navigation picture, then the light command.
  void changedMirrorSceneWiaLedLightMode(int page);
  void changedSceneViaMode(int page);
  void changedLabelsWithScene(int page, double alpha);

  // What a page shows.
  bool isBuiltInPage(int page) const { return page >= 0 && page < m_defaultSceneCount && page < kBuiltInPages; }
  bool isDownloadedPage(int page) const { return page >= kBuiltInPages && page < m_defaultSceneCount; }
  bool isUndownloadedPage(int page) const { return page >= m_defaultSceneCount && page < m_allSceneCount; }
  Picture layerPicture(int page, int layer) const;  // layer 1-13; null for pages without pictures
  // Layer 1-13 of a built-in page (0-4): a resource, whatever the tables say (none for 12, 13).
  static Picture builtInLayerPicture(int page, int layer);
  // Whether layer 4-13 of a page's scene is a piece that waits on the left (else the right).
  static bool isLeftPiece(int page, int layer);
  Picture navigationPicture(int page) const;

  // "R-G-B" (each 0-255) with the given alpha; false (colour untouched) with fewer than three parts.
  static bool colorFromText(const QString& text, double alpha, QColor* color);
  // The text's UTF-8 bytes as lower-case hexadecimal, two digits a byte, no separators.
  static QString hexStringFromString(const QString& text);

  // State.
  int defaultSceneCount() const { return m_defaultSceneCount; }
  int allSceneCount() const { return m_allSceneCount; }
  // The not-downloaded entries ({"name", "tipStr", "tipRGB", "lightStr", "lightRGB",
  // "introduceStr"}): their number, one of them, and all of them.
  int undownloadedCount() const { return m_byId ? int(m_undownIds.size()) : int(m_undownDataArr.size()); }
  QVariantMap undownloadedEntry(int index) const;
  QList<QVariantMap> undownDataArr() const;
  int currentlightMode() const { return m_currentlightMode; }
  double startOffsetX() const { return m_startOffsetX; }
  int currentPage() const { return m_currentPage; }
  int nextPage() const { return m_nextPage; }
  int restingPage() const { return m_restingPage; }
  double lastX() const { return m_lastX; }
  bool isOddScene() const { return m_isOddScene; }
  const Picture& currentNavBg() const { return m_currentNavBg; }
  const SceneSet& sceneSet(int set) const { return set == 5 ? m_set5 : m_set1; }
  int topSet() const { return m_topSet; }  // the set drawn above the other

  // Texts and page control.
  QString tipText() const { return m_tipText; }
  QColor tipColor() const { return m_tipColor; }
  QString nameText() const { return m_nameText; }
  QColor nameColor() const { return m_nameColor; }
  int numberOfPages() const { return m_numberOfPages; }
  int pageControlCurrentPage() const { return m_pageControlCurrent; }
  QRectF pageControlBounds() const { return QRectF(0, 0, 20.0 * m_numberOfPages, 8); }

signals:
  // The light commands; the home screen hands them to the link.
  void sceneLightChange(int mode, int intensity);
  void sceneLightCode(const QString& code);
  // A set now holds the pictures of another page.
  void setContentChanged(int set);
  // A set's layers moved or faded; animationMs > 0 asks for a timed move to the new places.
  void layersChanged(int set, int animationMs);
  // A set was put above the other one.
  void setRaised(int set);
  void labelsChanged();
  void navigationPictureChanged();
  // The number of pages changed; the view rebuilds its pages.
  void pagesReloaded();
  // The carousel should move to a page without a drag (after a download).
  void scrollToPageRequested(int page, bool animated);

private:
  // The texts of a page as its rows give them, before the drag's fade is applied.
  struct LabelTexts {
    int page = -1;
    bool keepsTip = false;  // a page outside the carousel leaves the tip as it was
    QString tip;
    QString tipRGB;
    QString lightRGB;
    QString name;
    QString lightCode;  // a downloaded page's
  };
  LabelTexts readLabelTexts(int page) const;
  LabelTexts queryLabelTexts(int page) const;
  void showLabels(double alpha);
  SceneSet& mutableSet(int set) { return set == 5 ? m_set5 : m_set1; }
  void loadSceneImagesData(int page, int set);
  void resetMainSceneImageView(int set);
  void resetSideSceneImageView(int set);
  void setUpMainSceneImageFrameAfterViolentScroll(int set);
  void movingNewSceneWithOffset(double distance, int set);
  void movingOldSceneWithOffset(double distance, int set);
  void raise(int set);
  int pageAt(double offsetX) const;
  void catalogueApplied();

  SceneManager& m_scenes;
  DownLoadSceneMgr& m_catalogue;
  double m_w;
  double m_h;

  int m_defaultSceneCount = 0;
  int m_allSceneCount = 0;
  QList<QVariantMap> m_undownDataArr;
  // Or, from the catalogue store, the entries' row ids with the entries read so far.
  bool m_byId = false;
  QList<qint64> m_undownIds;
  mutable QHash<int, QVariantMap> m_entries;
  int m_currentlightMode = 1;
  double m_startOffsetX = 0;
  int m_currentPage = 0;
  int m_nextPage = 0;
  int m_restingPage = 0;  // the page the carousel last came to rest on
  double m_lastX = 0;
  bool m_isOddScene = false;
  Picture m_currentNavBg;

  SceneSet m_set1;
  SceneSet m_set5;
  int m_topSet = 5;

  QString m_tipText;
  QColor m_tipColor = Qt::white;
  QString m_nameText;
  QColor m_nameColor = Qt::white;
  int m_numberOfPages = 0;
  int m_pageControlCurrent = 0;
  LabelTexts m_labelTexts;
  mutable QHash<int, LabelTexts> m_pageRows;
};
