#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace platform {

// The bar a phone shows above its keyboard for a form's text fields: "上一个" and "下一个" move
// between the fields that are shown, "完成" ends editing. It sits at the bottom of its parent and
// is visible only while one of its fields is being edited.
class KeyboardToolbar : public QWidget {
  Q_OBJECT
public:
  static constexpr int kHeight = 44;

  // `fields` in their order on the form; the bar is a child of `parent`.
  KeyboardToolbar(const QList<QLineEdit*>& fields, QWidget* parent);

  // The field being edited (null when none).
  QLineEdit* current() const { return m_current; }
  // Editing moved to `field` (called on focus; tests call it directly, focus being a window
  // system's matter).
  void beginEditing(QLineEdit* field);
  void previous();
  void next();
  void done();

  QPushButton* previousButton() const { return m_previous; }
  QPushButton* nextButton() const { return m_next; }
  QPushButton* doneButton() const { return m_done; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The shown field `step` places away from the current one, or null.
  QLineEdit* neighbour(int step) const;
  void refresh();

  QList<QPointer<QLineEdit>> m_fields;
  QPointer<QLineEdit> m_current;
  QPushButton* m_previous;
  QPushButton* m_next;
  QPushButton* m_done;
};

}  // namespace platform
