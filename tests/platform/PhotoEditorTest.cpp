/*
 * Checks PhotoEditorViewController: rotation, crop and brightness on a 2 × 3 picture whose six
 * pixels all differ, so each pixel's new place can be traced; the signals of its back and save
 * actions; and that its named buttons stay legible over light and dark photos. Edits are read back
 * through editedImage(), and crop takes a rectangle in fractions of the current, turned picture.
 * cancelled carries a bool and finished the JPEG bytes, and neither takes the editor off the
 * screen.
 */
#include "platform/editor/PhotoEditorViewController.h"
#include "platform/photos/JpegCodec.h"
#include "platform/ui/Window.h"
#include "support/AppTestFixture.h"
#include "support/Legibility.h"

#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using namespace platform;

namespace {
// 2 × 3 pixels, each its own colour: column u, row v → colour u + 2v.
QImage fixture2x3() {
  QImage img(2, 3, QImage::Format_RGB32);
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                          qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255)};
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 2; ++u) img.setPixel(u, v, colours[u + 2 * v]);
  return img;
}
class PhotoEditorTest : public AppTestFixture {};
}  // namespace

TEST_F(PhotoEditorTest, RotateCropAndBrightnessMoveThePixelsTheyShould) {
  const QImage src = fixture2x3();
  PhotoEditorViewController editor(src);
  editor.rotate();  // a quarter turn clockwise: (u, v) → (2 − v, u)
  QImage turned = editor.editedImage();
  // Worked: src(0,0), red, lands at (2,0), the top right; src(0,2), blue, lands at (0,0).
  ASSERT_EQ(turned.size(), QSize(3, 2));
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 2; ++u) EXPECT_EQ(turned.pixel(2 - v, u), src.pixel(u, v)) << u << "," << v;

  editor.crop(QRectF(0, 0, 1.0 / 3, 1));  // the left column of the turned picture: the bottom row
  QImage cut = editor.editedImage();
  ASSERT_EQ(cut.size(), QSize(1, 2));
  // Column x = 0 of the turned picture holds v = 2, with y = u: cut(0,0) = src(0,2) and cut(0,1) =
  // src(1,2).
  EXPECT_EQ(cut.pixel(0, 0), src.pixel(0, 2));
  EXPECT_EQ(cut.pixel(0, 1), src.pixel(1, 2));
  editor.rotate();  // the kept part turns with the picture
  EXPECT_EQ(editor.editedImage().size(), QSize(2, 1));
  // The 1 × 2 cut turns into 2 × 1, and its (0,1) moves to (0,0), hence src(1,2).
  EXPECT_EQ(editor.editedImage().pixel(0, 0), src.pixel(1, 2));

  PhotoEditorViewController bright(src);
  // At +100 even pure red at (0,0) goes white; at −100 the yellow at (1,1) goes black.
  bright.setBrightness(100);
  EXPECT_EQ(bright.editedImage().pixel(0, 0), qRgb(255, 255, 255));
  bright.setBrightness(-100);
  EXPECT_EQ(bright.editedImage().pixel(1, 1), qRgb(0, 0, 0));
  // Values past the range are clamped to 100.
  bright.setBrightness(500);
  EXPECT_EQ(bright.brightness(), 100);
  // Back at 0 the image equals the source exactly and counts as unchanged.
  bright.setBrightness(0);
  EXPECT_EQ(bright.editedImage(), src);
  EXPECT_FALSE(bright.hasChanges());
}

TEST_F(PhotoEditorTest, BackAndAnUnchangedSaveCancelAChangedSaveFinishesWithJpegAndNothingDismisses) {
  Window win;
  win.makeKeyAndVisible();
  auto* root = new ViewController;
  win.setRootViewController(root);
  QImage photo(40, 30, QImage::Format_RGB32);
  photo.fill(Qt::darkGreen);
  auto* editor = new PhotoEditorViewController(photo, root);
  root->presentViewController(editor, false);
  settle();
  QSignalSpy cancelled(editor, &PhotoEditorViewController::cancelled);
  QSignalSpy finished(editor, &PhotoEditorViewController::finished);

  // back() cancels with false and an unchanged save() cancels with true; neither finishes.
  editor->back();
  editor->save();
  ASSERT_EQ(cancelled.size(), 2);
  EXPECT_FALSE(cancelled[0][0].toBool());
  EXPECT_TRUE(cancelled[1][0].toBool());
  EXPECT_TRUE(finished.isEmpty());

  // After one quarter turn save() finishes with JPEG bytes, and the 40 × 30 photo decodes as 30 ×
  // 40.
  editor->rotate();
  editor->save();
  ASSERT_EQ(finished.size(), 1);
  const QImage result = JpegCodec::decode(finished[0][0].toByteArray());
  EXPECT_EQ(result.size(), QSize(30, 40));
  settle();
  // Neither signal dismisses the editor: it stays presented until the caller takes it down.
  EXPECT_EQ(root->presentedViewController(), editor);
}

TEST_F(PhotoEditorTest, ItsButtonsReadWhateverThePhoto) {
  Window win;
  win.makeKeyAndVisible();
  auto* root = new ViewController;
  win.setRootViewController(root);
  // A near-white and a black photo bracket what the buttons may be drawn over.
  for (const QColor& colour : {QColor(250, 250, 250), QColor(Qt::black)}) {
    QImage photo(400, 600, QImage::Format_RGB32);
    photo.fill(colour);
    auto* editor = new PhotoEditorViewController(photo, root);
    root->presentViewController(editor, false);
    settle();
    // The whole view is grabbed once per colour, after settle(), so each button is measured as
    // drawn over the photo.
    const QImage screen = editor->view()->grab().toImage();
    for (const char* name : {"backButton", "saveButton", "rotateButton", "cropButton"}) {
      auto* button = editor->view()->findChild<QPushButton*>(name);
      ASSERT_TRUE(button) << name;
      // The button's face, inside any border.
      const QRect face = QRect(button->mapTo(editor->view(), QPoint(0, 0)), button->size()).adjusted(3, 3, -3, -3);
      EXPECT_GE(textContrast(screen.copy(face)), 4.5) << name << " over " << colour.name().toStdString();
    }
    // The editor is dismissed before the next colour, so the next one is presented onto a root
    // with nothing showing.
    root->dismissViewControllerAnimated(false);
    settle();
  }
}
