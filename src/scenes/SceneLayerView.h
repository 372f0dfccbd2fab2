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
  // A picture cut to its visible part: `area` of a whole picture of `size` pixels.
  void setPicture(const QPixmap& part, const QRect& area, const QSize& size);
  QPixmap picture() const { return m_picture; }
  void setAlpha(double alpha);
  double alpha() const { return m_alpha; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  // Where the picture is drawn in the layer; empty when nothing is drawn.
  QRectF target() const;
  // A layer fully covered by an opaque picture at full alpha paints every pixel itself; Qt then
  // leaves the layers beneath it unpainted.
  void updateOpaque();

  int m_tag;
  QPixmap m_picture;
  QRect m_area;   // where m_picture lies in the whole picture (pixels); empty: it is whole
  QSize m_size;   // the whole picture's size in pixels
  double m_alpha = 1;
};
