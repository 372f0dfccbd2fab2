#pragma once

#include <QPoint>
#include <QPointF>
#include <Qt>

class QWidget;
class QWindow;

// A finger on the screen: mouse events sent to the top-level window at window positions, as
// the platform delivers them (the widget under the point gets them, scrolling gestures see
// them), with real time passing between the moves.
class Finger {
public:
  // Down and up again without moving, at `at` in `target`'s coordinates.
  static void tap(QWidget* target, QPoint at);
  static void tap(QWidget* target);
  // Down at `from`, a slow move to `to` (no glide after it), a short rest, up; then waits until
  // the content has come to rest.
  static void drag(QWidget* target, QPoint from, QPoint to);
  // A wheel or touchpad event at `at` in `window`, as the window system delivers it: `angle` in
  // eighths of a degree (120 a notch), `pixels` a touchpad's move, each event's timestamp 20 ms
  // after the one before.
  static void wheel(QWindow* window, QPointF at, QPoint angle, QPoint pixels = {},
                    Qt::ScrollPhase phase = Qt::NoScrollPhase, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // True once no list is moving any more (false if one still is after `timeoutMs`).
  static bool waitForRest(int timeoutMs = 3000);
};
