#pragma once

#include <QPixmap>
#include <QWidget>

// One full-screen picture layer of a home scene: the picture scaled to fill (cropped, never
// stretched), clipped to the layer, drawn with the layer's alpha. Found by its tag (10·set + k).
class SceneLayerView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int tag READ tag CONSTANT)
public:
  SceneLayerView(int tag, QWidget* parent);

  int tag() const { return m_tag; }
  void setPicture(const QPixmap& picture);
  QPixmap picture() const { return m_picture; }
  void setAlpha(double alpha);
  double alpha() const { return m_alpha; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_tag;
  QPixmap m_picture;
  double m_alpha = 1;
};
