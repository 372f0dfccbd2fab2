#include "platform/ui/FontCatalogue.h"
#include "support/AppTestFixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QThreadPool>

using namespace platform;

// The list is read once per process, on a worker; text measured on the main thread meanwhile
// waits for it or reads it itself, and comes out as it does once the list is ready.
TEST_F(AppTestFixture, FontListReadInTheBackgroundOnceAndTextMeasuresTheSameMeanwhile) {
  ASSERT_TRUE(FontCatalogue::prepareInBackground());
  QFont font = QApplication::font();
  font.setPixelSize(18);
  const QString text = QString::fromUtf8("拍照光源 Light 3");
  const QRectF during = QFontMetricsF(font).boundingRect(QRectF(0, 0, 120, 1000), Qt::TextWordWrap, text);
  EXPECT_FALSE(FontCatalogue::prepareInBackground()) << "a second launch in the process reads nothing again";
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(10000));
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
  EXPECT_EQ(QFontMetricsF(font).boundingRect(QRectF(0, 0, 120, 1000), Qt::TextWordWrap, text), during);
  EXPECT_GT(during.width(), 0);
}
