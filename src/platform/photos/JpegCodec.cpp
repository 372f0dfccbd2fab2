/*
 * Wraps TurboJPEG to read a JPEG's size, decode it into RGB888, encode a QImage (optionally
 * stamping an EXIF orientation), and transpose images. On Linux, large pixel buffers come from
 * anonymous mmap with a huge-page hint. Each call creates its own TurboJPEG handle, which the
 * unique_ptr closer frees on every return path. decode reads the dimensions through size,
 * allocates with newBitmap and decompresses straight into the image's rows; transposed also
 * allocates through newBitmap.
 */
#include "platform/photos/JpegCodec.h"

#include "platform/photos/JpegExif.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace platform {

namespace {
struct HandleCloser {
  void operator()(void* h) const {
    if (h) tjDestroy(h);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Bytes per pixel and the library's layout for formats it reads without a conversion.
bool layoutOf(QImage::Format f, int* pixelFormat) {
  switch (f) {
    case QImage::Format_RGB888: *pixelFormat = TJPF_RGB; return true;
    case QImage::Format_BGR888: *pixelFormat = TJPF_BGR; return true;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    // The alpha byte is read as padding, so alpha is dropped from the JPEG.
    case QImage::Format_RGBA8888_Premultiplied: *pixelFormat = TJPF_RGBX; return true;
    case QImage::Format_Grayscale8: *pixelFormat = TJPF_GRAY; return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      *pixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;
      return true;
    default: return false;
  }
}

template <int N>
void transposeTiles(const QImage& src, QImage& dst) {
  // Source pixel (u, v) becomes destination pixel (v, u) in N-byte copies. Working in 32×32 tiles
  // keeps both the strided reads and the writes within a small memory area.
  constexpr int kTile = 32;
  const int w = src.width();
  const int h = src.height();
  const qsizetype sbpl = src.bytesPerLine();
  const qsizetype dbpl = dst.bytesPerLine();
  const uchar* s = src.constBits();
  uchar* d = dst.bits();
  for (int v0 = 0; v0 < h; v0 += kTile) {
    const int v1 = qMin(h, v0 + kTile);
    for (int u0 = 0; u0 < w; u0 += kTile) {
      const int u1 = qMin(w, u0 + kTile);
      for (int u = u0; u < u1; ++u) {
        uchar* out = d + u * dbpl + v0 * N;
        const uchar* in = s + v0 * sbpl + u * N;
        // Each step moves down one source row while moving along one destination row.
        for (int v = v0; v < v1; ++v, out += N, in += sbpl) std::memcpy(out, in, N);
      }
    }
  }
}
}  // namespace

QImage JpegCodec::newBitmap(const QSize& size, QImage::Format format) {
#ifdef Q_OS_LINUX
  constexpr qsizetype kLargePage = qsizetype(2) << 20;
  const int depth = int(QImage::toPixelFormat(format).bitsPerPixel());
  // Rows are padded to 32 bits. For example, width 1001 at 24 bpp is 24,024 bits, which rounds up
  // to 3,004 bytes.
  const qsizetype bpl = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
  const qsizetype bytes = bpl * size.height();
  // Only buffers of at least 8 MiB are mapped. For example, 4000×3000 RGB888 (36,000,000 bytes)
  // qualifies, while 2048×1024 (6,291,456 bytes) does not.
  if (size.isValid() && bytes >= 4 * kLargePage && format != QImage::Format_Indexed8) {
    // The length is rounded up to a whole number of 2 MiB pages.
    const size_t length = size_t((bytes + kLargePage - 1) / kLargePage * kLargePage);
    void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) {
      madvise(memory, length, MADV_HUGEPAGE);  // a hint: small pages still work without it
      // The cleanup function owns this pair; it unmaps and deletes it when the image's buffer is
      // released.
      auto* mapping = new std::pair<void*, size_t>(memory, length);
      QImage img(static_cast<uchar*>(memory), size.width(), size.height(), bpl, format,
                 [](void* info) {
                   auto* m = static_cast<std::pair<void*, size_t>*>(info);
                   munmap(m->first, m->second);
                   delete m;
                 },
                 mapping);
      if (!img.isNull()) return img;
      // When the image is null, the mapping is released here before falling back.
      munmap(memory, length);
      delete mapping;
    }
  }
#endif
  // This plain allocation is also the only path on other platforms.
  return QImage(size, format);
}

QSize JpegCodec::size(const QByteArray& jpeg) {
  Handle h(tjInitDecompress());
  int w = 0, ht = 0, sub = 0, cs = 0;
  // A null handle, empty data or an unreadable header all give an invalid QSize.
  if (!h || jpeg.isEmpty() ||
      tjDecompressHeader3(h.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(), &w, &ht,
                          &sub, &cs) != 0)
    return {};
  return QSize(w, ht);
}

QImage JpegCodec::decode(const QByteArray& jpeg, QString* error) {
  Handle h(tjInitDecompress());
  const QSize s = size(jpeg);
  if (!h || !s.isValid()) {
    if (error) *error = "the data is no JPEG picture";
    return {};
  }
  QImage img = newBitmap(s, QImage::Format_RGB888);
  if (img.isNull()) {
    if (error) *error = "not enough memory for the picture";
    return {};
  }
  // Only a fatal error fails the decode; a non-fatal one still returns the decoded image.
  if (tjDecompress2(h.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()), jpeg.size(), img.bits(),
                    s.width(), int(img.bytesPerLine()), s.height(), TJPF_RGB, 0) != 0 &&
      tjGetErrorCode(h.get()) == TJERR_FATAL) {
    if (error) *error = QString("cannot decode the picture: %1").arg(tjGetErrorStr2(h.get()));
    return {};
  }
  // Clearing the message on success removes any text left from an earlier call.
  if (error) error->clear();
  return img;
}

QByteArray JpegCodec::encode(const QImage& image, int quality, int exifOrientation, QString* error) {
  if (image.isNull()) {
    if (error) *error = "no picture to encode";
    return {};
  }
  int pixelFormat = 0;
  QImage source = image;
  if (!layoutOf(source.format(), &pixelFormat)) {
    // Unsupported formats are converted: images with alpha to RGBA8888 (alpha read as padding),
    // all others to RGB888.
    source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    layoutOf(source.format(), &pixelFormat);
  }
  Handle h(tjInitCompress());
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Grayscale input keeps gray sampling and colour uses 4:2:0. Quality is clamped below, so 0
  // becomes 1 and 150 becomes 100.
  const int sub = pixelFormat == TJPF_GRAY ? TJSAMP_GRAY : TJSAMP_420;
  // The accurate integer DCT: libjpeg-turbo has AVX2 code for it, so it is also the quicker one.
  if (!h || tjCompress2(h.get(), source.constBits(), source.width(), int(source.bytesPerLine()), source.height(),
                        pixelFormat, &out, &outSize, sub, qBound(1, quality, 100), 0) != 0) {
    if (error) *error = QString("cannot encode the picture: %1").arg(h ? tjGetErrorStr2(h.get()) : "no encoder");
    // The output buffer may already be allocated on failure, so it is freed here.
    if (out) tjFree(out);
    return {};
  }
  // The bytes are copied into Qt's own storage before the library's buffer is freed.
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
  tjFree(out);
  if (error) error->clear();
  // An orientation of 0 adds no EXIF data.
  return exifOrientation ? JpegExif::withOrientation(bytes, exifOrientation) : bytes;
}

QImage JpegCodec::transposed(const QImage& image) {
  if (image.isNull()) return {};
  QImage src = image;
  const int depth = src.depth();
  // Other depths are converted to RGB888, leaving only 1-, 3- or 4-byte pixel copies.
  if (depth != 24 && depth != 32 && depth != 8) src = image.convertToFormat(QImage::Format_RGB888);
  QImage dst = newBitmap(QSize(src.height(), src.width()), src.format());
  if (dst.isNull()) return {};
  switch (src.depth()) {
    case 8: transposeTiles<1>(src, dst); break;
    case 24: transposeTiles<3>(src, dst); break;
    default: transposeTiles<4>(src, dst); break;
  }
  // Indexed8 indexes are copied as raw bytes, so the palette is carried over to keep their
  // meaning.
  if (src.format() == QImage::Format_Indexed8) dst.setColorTable(src.colorTable());
  return dst;
}

}  // namespace platform
