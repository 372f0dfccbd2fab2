/*
 * Keeps the unedited image plus three edit settings (quarter turns, a crop rectangle in 0..1 units
 * of the rotated picture, and brightness) and renders them on demand in editedImage(), always
 * starting from the original. The buttons and slider built in loadView() call rotate, crop and
 * setBrightness, and each of these updates its setting and redraws the preview; save() encodes the
 * rendered picture to JPEG.
 */
#include "platform/editor/PhotoEditorViewController.h"

#include "platform/photos/JpegCodec.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTransform>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {

PhotoEditorViewController::PhotoEditorViewController(const QImage& fullImage, QObject* parent)
    : ViewController(parent), m_original(fullImage) {}

QImage PhotoEditorViewController::editedImage() const {
  if (m_original.isNull()) return QImage();
  // The order matters: rotation comes first because m_crop is in rotated coordinates, then the
  // crop, then brightness.
  QImage out = m_quarterTurns ? m_original.transformed(QTransform().rotate(90 * m_quarterTurns)) : m_original;
  if (m_crop != QRectF(0, 0, 1, 1)) {
    // toAlignedRect rounds outward to whole pixels and the intersection keeps the rectangle inside
    // the picture; an empty result leaves the picture uncropped.
    const QRect r = QRectF(m_crop.x() * out.width(), m_crop.y() * out.height(), m_crop.width() * out.width(),
                           m_crop.height() * out.height())
                        .toAlignedRect()
                        .intersected(out.rect());
    if (!r.isEmpty()) out = out.copy(r);
  }
  if (m_brightness != 0) {
    out = out.convertToFormat(QImage::Format_RGB32);
    // A straight lift towards white or black, by a lookup table per channel value.
    uchar table[256];
    for (int v = 0; v < 256; ++v)
      table[v] = uchar(m_brightness > 0 ? v + (255 - v) * m_brightness / 100 : v + v * m_brightness / 100);
    for (int y = 0; y < out.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x)
        line[x] = qRgb(table[qRed(line[x])], table[qGreen(line[x])], table[qBlue(line[x])]);
    }
  }
  return out;
}

void PhotoEditorViewController::rotate() {
  m_quarterTurns = (m_quarterTurns + 1) % 4;
  // The kept part turns with the picture.
  m_crop = QRectF(1 - m_crop.bottom(), m_crop.x(), m_crop.height(), m_crop.width());
  refresh();
}

void PhotoEditorViewController::crop(const QRectF& normalized) {
  const QRectF part = normalized.intersected(QRectF(0, 0, 1, 1));
  if (part.isEmpty()) return;
  // The new part is relative to the current crop, so it is mapped into it: the centre half (0.25,
  // 0, 0.5, 1) of crop (0.5, 0, 0.5, 1) gives (0.625, 0, 0.25, 1).
  m_crop = QRectF(m_crop.x() + part.x() * m_crop.width(), m_crop.y() + part.y() * m_crop.height(),
                  part.width() * m_crop.width(), part.height() * m_crop.height());
  refresh();
}

void PhotoEditorViewController::setBrightness(int value) {
  m_brightness = std::clamp(value, -100, 100);
  // The slider's valueChanged calls back into this method; setting the slider only when it differs
  // keeps that round trip to one step.
  if (m_slider && m_slider->value() != m_brightness) m_slider->setValue(m_brightness);
  refresh();
}

void PhotoEditorViewController::back() { emit cancelled(false); }

void PhotoEditorViewController::save() {
  // With no edits the original stands, and this is reported as cancelled(true) instead of encoding
  // the picture again.
  if (!hasChanges()) {
    emit cancelled(true);
    return;
  }
  QString error;
  const QByteArray jpeg = JpegCodec::encode(editedImage(), kJpegQuality, 1, &error);
  // An encoding failure is reported as a plain cancel; the error text is not passed on.
  if (jpeg.isEmpty()) {
    emit cancelled(false);
    return;
  }
  emit finished(jpeg);
}

void PhotoEditorViewController::loadView() {
  auto* v = new QWidget;
  v->setObjectName("photoEditorView");
  // Buttons on their own dark face: white text reads whatever the photo and the style beneath.
  v->setStyleSheet(
      "#photoEditorView { background: black; }"
      "QPushButton { color: white; background: rgb(58, 58, 60); border: none; border-radius: 6px;"
      " padding: 6px 14px; font-size: 15px; }"
      "QPushButton:pressed { background: rgb(90, 90, 94); }");
  auto* layout = new QVBoxLayout(v);
  auto* top = new QHBoxLayout;
  auto* backButton = new QPushButton(QStringLiteral("返回"), v);
  backButton->setObjectName("backButton");
  auto* saveButton = new QPushButton(QStringLiteral("保存"), v);
  saveButton->setObjectName("saveButton");
  top->addWidget(backButton);
  top->addStretch();
  top->addWidget(saveButton);
  layout->addLayout(top);
  auto* preview = new QLabel(v);
  preview->setObjectName("preview");
  preview->setAlignment(Qt::AlignCenter);
  m_preview = preview;
  layout->addWidget(preview, 1);
  auto* tools = new QHBoxLayout;
  auto* rotateButton = new QPushButton(QStringLiteral("旋转"), v);
  rotateButton->setObjectName("rotateButton");
  auto* cropButton = new QPushButton(QStringLiteral("裁剪"), v);
  cropButton->setObjectName("cropButton");
  m_slider = new QSlider(Qt::Horizontal, v);
  m_slider->setObjectName("brightnessSlider");
  // This is the same range as the clamp in setBrightness.
  m_slider->setRange(-100, 100);
  tools->addWidget(rotateButton);
  tools->addWidget(cropButton);
  tools->addWidget(m_slider, 1);
  layout->addLayout(tools);
  connect(backButton, &QPushButton::clicked, this, [this] { back(); });
  connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
  connect(rotateButton, &QPushButton::clicked, this, [this] { rotate(); });
  // The crop button keeps the centre square, the usual quick crop.
  connect(cropButton, &QPushButton::clicked, this, [this] {
    const QImage now = editedImage();
    if (now.isNull()) return;
    const double side = std::min(now.width(), now.height());
    // Example: a 400x300 picture gives side 300 and the part (0.125, 0, 0.75, 1).
    crop(QRectF((now.width() - side) / 2 / now.width(), (now.height() - side) / 2 / now.height(),
                side / now.width(), side / now.height()));
  });
  connect(m_slider, &QSlider::valueChanged, this, [this](int value) { setBrightness(value); });
  setView(v);
  refresh();
}

void PhotoEditorViewController::refresh() {
  auto* preview = qobject_cast<QLabel*>(m_preview);
  // Before loadView() there is no preview, so edits only update the settings.
  if (!preview) return;
  const QImage shown = editedImage();
  preview->setPixmap(shown.isNull() ? QPixmap()
                                    : QPixmap::fromImage(shown.scaled(QSize(355, 520), Qt::KeepAspectRatio,
                                                                      Qt::SmoothTransformation)));
}

}  // namespace platform
