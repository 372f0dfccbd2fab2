#pragma once

// A small GIF89a writer (Qt reads GIFs but cannot write them): looping animation, one shared
// palette for all frames, 1-bit transparency with anti-aliased edges flattened onto a matte
// colour, LZW-compressed image data.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRgb>
#include <QString>
#include <QVector>

namespace art {

class GifWriter {
public:
  // delayCs: frame time in hundredths of a second. matte: the colour the GIF will be seen on.
  GifWriter(int delayCs, QColor matte) : m_delayCs(delayCs), m_matte(matte) {}
  void addFrame(const QImage& frame) { m_frames.append(frame); }
  QByteArray encode() const;
  bool save(const QString& path) const;

  // LZW code stream of one frame's indices, packed in sub-blocks, as GIF wants it.
  static QByteArray lzwBlocks(const QVector<uchar>& indices, int minCodeSize);

private:
  int m_delayCs;
  QColor m_matte;
  QList<QImage> m_frames;
};

}  // namespace art
