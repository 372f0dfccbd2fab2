#pragma once

// Landscape pieces the five built-in scenes are made of, in point coordinates.

#include "ArtKit.h"

namespace art::shapes {

QPainterPath pine(double x, double baseY, double h, double w);
QPainterPath roundTree(double x, double baseY, double h, double r);
QPainterPath cloud(double cx, double cy, double w);
// Spiky grass rooted along a ground line y(x); blades up to h high.
QPainterPath grassOn(double x0, double x1, const std::function<double(double)>& groundY, double h,
                     uint32_t seed);
void palm(QPainter& p, double x, double baseY, double h, double lean, const QColor& c);
void fern(QPainter& p, QPointF base, double angleDeg, double len, const QColor& c);
void stars(QPainter& p, const QRectF& area, int count, uint32_t seed, const QColor& c);
void birds(QPainter& p, QPointF at, int count, double size, uint32_t seed, const QColor& c);
// A row of buildings standing on baseY; lit windows when windowColors is not empty.
void skyline(QPainter& p, double x0, double x1, double baseY, double minH, double maxH,
             uint32_t seed, const QColor& c, const QList<QColor>& windowColors, double bottom);
void bokeh(QPainter& p, const QRectF& area, int count, uint32_t seed, const QList<QColor>& colors);
void fireflies(QPainter& p, const QRectF& area, int count, uint32_t seed, const QColor& c);
// 1 at the outer edge, falling smoothly to 0 at the inner edge of a side piece.
double edgeFalloff(double x, double outer, double inner);

}  // namespace art::shapes
