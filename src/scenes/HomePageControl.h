#pragma once

#include <QWidget>

// The carousel's page dots: one per page, the current one solid white, the others dimmed.
class HomePageControl : public QWidget {
  Q_OBJECT
public:
  explicit HomePageControl(QWidget* parent);

  void setNumberOfPages(int count);
  int numberOfPages() const { return m_count; }
  void setCurrentPage(int page);
  int currentPage() const { return m_current; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int m_count = 0;
  int m_current = 0;
};
