#pragma once

#include "platform/ui/RingSpinner.h"

#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QLabel;

namespace platform {

// Pull-to-refresh for a list: dragging the list down from its top shows the header; pulled far
// enough and let go, it starts refreshing and emits refreshRequested. The owner ends the
// refresh with endRefreshing. Each state has its own title.
class RefreshHeader : public QWidget {
  Q_OBJECT
public:
  enum class State { Idle, Pulling, ReadyToRefresh, Refreshing };
  static constexpr int kHeight = 54;
  // How far (points) the list must be pulled for a refresh.
  static constexpr int kTriggerDistance = 60;

  explicit RefreshHeader(QAbstractScrollArea* list);

  // Titles of Idle (also shown while Pulling), ReadyToRefresh and Refreshing.
  void setTitle(const QString& title, State state);
  QString title() const;
  State state() const { return m_state; }
  bool isRefreshing() const { return m_state == State::Refreshing; }

  void beginRefreshing();
  void endRefreshing();

signals:
  void refreshRequested();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setState(State state);
  QString titleFor(State state) const;
  void place();
  // The pull of a list that drags itself (see DragScroll).
  void followScroller();

  QAbstractScrollArea* m_list;  // the header is its child: the list outlives it
  QObject* m_listObject;        // the same, for comparing while the list is being torn down
  QLabel* m_label = nullptr;
  RingSpinner* m_spinner = nullptr;
  QString m_titles[4];
  State m_state = State::Idle;
  bool m_tracking = false;
  bool m_followsScroller = false;
  int m_pressY = 0;
};

}  // namespace platform
