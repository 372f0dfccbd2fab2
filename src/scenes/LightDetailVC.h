#pragma once

#include "common/BaseViewController.h"

class CoreLabel;
class QLabel;
class QScrollArea;
class SceneLayerView;

// A scene's detail page: its picture with the name over it and the introduction under it, in a
// vertical scroller. Filled for a built-in scene by its display name (setLightName) or for a
// catalogue scene not downloaded yet by its name (setUnloadLightName, picture from the server).
class LightDetailVC : public BaseViewController {
  Q_OBJECT
public:
  static constexpr double kPictureRatio = 0.85;
  static constexpr int kIntroFontSize = 14;
  static constexpr int kLineSpacing = 10;
  // What the user is told when the scene picture's stored address is refused.
  static constexpr const char* kPictureRefusedMessage = "场景图片的地址无效，无法显示图片";

  explicit LightDetailVC(QObject* parent = nullptr);

  void setIndexRow(int row) { m_indexRow = row; }
  int indexRow() const { return m_indexRow; }
  void setLightName(const QString& name);
  QString lightName() const { return m_lightName; }
  void setUnloadLightName(const QString& name);

  // The name's colour from an "R-G-B" text; white stays with fewer than three parts.
  void updateIntroduceLBColor(const QString& rgb);
  // Lays out the introduction under the picture and sizes the scroller's content to it.
  void updateIntroduceLBString(const QString& text);

  QScrollArea* bgScrollV();
  SceneLayerView* introduceIV();
  QLabel* lightNameLB();
  CoreLabel* introduceLB();
  QSize contentSize();

  void leftButtonHandle(QObject* sender) override;

protected:
  void viewDidLoad() override;

private:
  double pictureHeight() const;

  QString m_lightName;
  int m_indexRow = 0;
  QScrollArea* m_bgScrollV = nullptr;
  QWidget* m_content = nullptr;
  SceneLayerView* m_introduceIV = nullptr;
  QLabel* m_lightNameLB = nullptr;
  CoreLabel* m_introduceLB = nullptr;
};
