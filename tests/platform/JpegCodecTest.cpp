#include "platform/photos/JpegCodec.h"

#include <gtest/gtest.h>

using platform::JpegCodec;

namespace {

// A smooth picture, so a quality-100 JPEG comes back within a few levels.
QImage gradient(const QSize& size, QImage::Format format) {
  QImage img(size, format);
  for (int y = 0; y < size.height(); ++y)
    for (int x = 0; x < size.width(); ++x)
      img.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
  return img;
}

int farthest(QRgb a, QRgb b) {
  return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

}  // namespace

// Full-size pictures get their bitmaps from large pages; small ones from the heap. Both must
// decode, swap and outlive what they came from alike.
TEST(JpegCodecTest, SmallAndFullSizeBitmapsDecodeAndSwapAlike) {
  for (const QSize size : {QSize(64, 48), QSize(4032, 3024)}) {
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32}) {
      SCOPED_TRACE(QString("%1x%2 format %3").arg(size.width()).arg(size.height()).arg(int(format)).toStdString());
      const QImage source = gradient(size, format);
      QImage decoded = JpegCodec::decode(JpegCodec::encode(source, 100));
      ASSERT_EQ(decoded.size(), size);
      const QList<QPoint> points{{0, 0}, {size.width() - 1, size.height() - 1}, {size.width() / 3, size.height() / 2}};
      for (const QPoint p : points) EXPECT_LE(farthest(decoded.pixel(p), source.pixel(p)), 4) << p.x() << "," << p.y();

      QImage swapped;
      {
        const QImage input = format == QImage::Format_RGB32 ? source : decoded;
        swapped = JpegCodec::transposed(input);
        ASSERT_EQ(swapped.size(), size.transposed());
        for (const QPoint p : points) EXPECT_EQ(swapped.pixel(p.y(), p.x()), input.pixel(p));
      }
      decoded = QImage();  // what they came from is gone
      const QImage kept = swapped;
      swapped.setPixel(0, 0, qRgb(1, 2, 3));  // a copy detaches
      EXPECT_NE(kept.pixel(0, 0), qRgb(1, 2, 3));
      EXPECT_EQ(swapped.pixel(0, 0), qRgb(1, 2, 3));
    }
  }
}
