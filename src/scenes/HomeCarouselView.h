#pragma once

#include "platform/foundation/Scheduler.h"

#include <QHash>
#include <QWidget>

class HomeCarouselModel;
class HomePageControl;
class HomeScenePager;
class QLabel;
class SceneLayerView;

// The home scene carousel as drawn: two sets of thirteen full-screen picture layers (set 1 with
// the tags 11-23, set 5 with 51-63), the transparent paging strip above them, the tip and
// name texts and the page dots. Everything it shows comes from the model; the strip feeds the
// model the scroll events.
class HomeCarouselView : public QWidget {
  Q_OBJECT
public:
  HomeCarouselView(HomeCarouselModel* model, QWidget* parent = nullptr);

  HomeCarouselModel* model() const { return m_model; }
  HomeScenePager* lightCollectionView() const { return m_pager; }
  QLabel* tipLabel() const { return m_tipLabel; }
  QLabel* nameLabel() const { return m_nameLabel; }
  HomePageControl* pageControl() const { return m_pageControl; }
  SceneLayerView* layerWithTag(int tag) const { return m_layers.value(tag); }

  // The 640 × 960 and 640 × 1136 pixel screens of the smaller phones get smaller texts.
  static bool isSmallScreen(const QSize& points);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // The size every layer is drawn at: the page's.
  QSize layerPoints() const;
  void loadSet(int set);
  void placeLayers(int set, int animationMs);
  void stackSet(int set);
  void updateLabels();
  void layoutLabels();

  HomeCarouselModel* m_model;
  QHash<int, SceneLayerView*> m_layers;
  HomeScenePager* m_pager;
  QLabel* m_tipLabel;
  QString m_laidOutTip;  // the tip text the labels' places were worked out for
  QLabel* m_nameLabel;
  HomePageControl* m_pageControl;
  int m_stackedSet = 0;
  QHash<int, platform::Scheduler::TimerId> m_layerAnimations;
};
