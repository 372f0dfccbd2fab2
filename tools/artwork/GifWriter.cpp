/*
 * Encodes the collected frames as a looping GIF89a. encode quantizes all frames into one
 * 255-colour palette and writes the header and the loop extension. Then, for each frame, it writes
 * a graphic control block, an image descriptor, a 256-entry local colour table and LZW data from
 * lzwBlocks. Frames take the first frame's size. save writes the result through QSaveFile.
 */
#include "GifWriter.h"

#include "ColorQuantizer.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

namespace art {

namespace {
// Little-endian, as GIF stores its 16-bit fields.
void put16(QByteArray& out, int v) {
  out.append(char(v & 0xff));
  out.append(char((v >> 8) & 0xff));
}

// Collects variable-width codes least significant bit first.
class BitPacker {
public:
  void put(int code, int width) {
    // Codes of up to 12 bits above fewer than 8 leftover bits always fit in the 32-bit
    // accumulator.
    m_acc |= quint32(code) << m_bits;
    m_bits += width;
    while (m_bits >= 8) {
      m_bytes.append(char(m_acc & 0xff));
      m_acc >>= 8;
      m_bits -= 8;
    }
  }
  QByteArray finish() {
    // The last partial byte is padded with zero bits.
    if (m_bits > 0) m_bytes.append(char(m_acc & 0xff));
    m_acc = 0;
    m_bits = 0;
    return m_bytes;
  }

private:
  QByteArray m_bytes;
  quint32 m_acc = 0;
  int m_bits = 0;
};
}  // namespace

QByteArray GifWriter::lzwBlocks(const QVector<uchar>& indices, int minCodeSize) {
  // For minCodeSize 8: clear is 256, end is 257, the first new code is 258 and codes start 9 bits
  // wide.
  const int clear = 1 << minCodeSize;
  const int eoi = clear + 1;
  BitPacker bits;
  QHash<quint32, int> table;  // (prefix code << 8 | next index) -> code
  int width = minCodeSize + 1;
  int next = eoi + 1;
  bits.put(clear, width);
  int prefix = -1;
  for (uchar k : indices) {
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    // Prefix codes stay below 4096 and indices below 256, so the pair fits in one key.
    const quint32 key = (quint32(prefix) << 8) | k;
    auto it = table.constFind(key);
    if (it != table.constEnd()) {
      prefix = it.value();
      continue;
    }
    bits.put(prefix, width);
    // Once code 4095 is taken, a clear code is sent at the current width and the table restarts.
    if (next < 4096) {
      table.insert(key, next);
      // The decoder widens its codes one entry later than we add them.
      if (next == (1 << width) && width < 12) ++width;
      ++next;
    } else {
      bits.put(clear, width);
      table.clear();
      width = minCodeSize + 1;
      next = eoi + 1;
    }
    prefix = k;
  }
  // For empty input only clear and end codes are written.
  if (prefix >= 0) bits.put(prefix, width);
  bits.put(eoi, width);
  const QByteArray raw = bits.finish();
  QByteArray out;
  // Splits into sub-blocks of at most 255 bytes, each led by its length, then a zero terminator;
  // 600 bytes become 255, 255 and 90.
  for (int pos = 0; pos < raw.size(); pos += 255) {
    const int n = std::min<int>(255, raw.size() - pos);
    out.append(char(n));
    out.append(raw.constData() + pos, n);
  }
  out.append(char(0));
  return out;
}

QByteArray GifWriter::encode() const {
  if (m_frames.isEmpty()) return {};
  const int w = m_frames.first().width();
  const int h = m_frames.first().height();

  ColorQuantizer q;
  for (const QImage& f : m_frames) q.addImage(f, m_matte);
  // Leaves index 255 free for transparency.
  const QVector<QRgb> palette = q.buildPalette(255);  // the last index is transparent
  const int transparent = 255;

  QByteArray out("GIF89a");
  put16(out, w);
  put16(out, h);
  out.append(char(0x00));  // no global colour table
  out.append(char(0));     // background index
  out.append(char(0));     // square pixels
  // Loop forever.
  out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
  put16(out, 0);
  out.append(char(0));

  for (const QImage& src : m_frames) {
    // Frames of a different size are stretched to the first frame's size.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32).scaled(w, h);
    QVector<uchar> idx(w * h);
    for (int y = 0; y < h; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x) {
        const QRgb c = line[x];
        // Uses the same alpha cut as addImage, so every pixel that reaches nearest was counted in
        // the palette.
        idx[y * w + x] = qAlpha(c) < ColorQuantizer::kAlphaCut
                             ? uchar(transparent)
                             : uchar(q.nearest(ColorQuantizer::flatten(c, m_matte.rgb())));
      }
    }
    // Graphic control: restore to background after each frame, transparent index set.
    out.append("\x21\xf9\x04", 3);
    // Disposal method 2 in bits 2 to 4 and the transparency flag in bit 0; the delay is in
    // hundredths of a second.
    out.append(char((2 << 2) | 1));
    put16(out, m_delayCs);
    out.append(char(transparent));
    out.append(char(0));
    // Image descriptor with a full 256-entry local colour table.
    out.append(char(0x2c));
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    // Local table present, size field 7, which means 2^(7+1) = 256 entries.
    out.append(char(0x80 | 7));
    for (int i = 0; i < 256; ++i) {
      // Slots past the palette are filled with the matte colour.
      const QRgb c = i < palette.size() ? palette[i] : m_matte.rgb();
      out.append(char(qRed(c)));
      out.append(char(qGreen(c)));
      out.append(char(qBlue(c)));
    }
    out.append(char(8));  // LZW minimum code size
    out.append(lzwBlocks(idx, 8));
  }
  // GIF trailer.
  out.append(char(0x3b));
  return out;
}

bool GifWriter::save(const QString& path) const {
  const QByteArray data = encode();
  // With no frames, encode returns nothing, so save fails without touching the file.
  if (data.isEmpty()) return false;
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(data);
  // QSaveFile writes to a temporary file and replaces the target only on commit.
  return f.commit();
}

}  // namespace art
