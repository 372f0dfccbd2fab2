/*
 * Builds the shared widgets of the account screens: a scroll container with its form,
 * icon-and-field rows, picture buttons, the password eye toggle and a one-button alert. Each
 * builder makes its widgets children of the given parent, places them at fixed positions from the
 * class's layout constants and styles them by object name. The one exception is scrollForm's form,
 * which is created without a parent and handed back through the out-parameter, so it has no owner
 * until the caller puts it in the container.
 */
#include "accounts/AccountForm.h"

#include "common/PictureLabel.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Image.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

const QString AccountForm::kNoNetwork = QStringLiteral("网络连接失败，请检查网络设置");
const QString AccountForm::kBadMobile = QStringLiteral("请输入正确的手机号码");
const QString AccountForm::kBadPassword = QStringLiteral("请输入6～20位且不包含特殊字符的密码");
const QString AccountForm::kRequestFailed = QStringLiteral("网络连接发生错误");

QScrollArea* AccountForm::scrollForm(QWidget* root, const char* name, QWidget** form) {
  using platform::Window;
  auto* scroll = new QScrollArea(root);
  scroll->setObjectName(name);
  scroll->setGeometry(0, 0, Window::kWidth, Window::kHeight);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A click on the form or its buttons leaves the keyboard in the field, as on the other forms.
  scroll->setFocusPolicy(Qt::NoFocus);
  // The transparent sheet and the unfilled viewport let the root's own background, such as a
  // screen's background picture, show through both the container and the form.
  scroll->setStyleSheet("QScrollArea, #formView { background: transparent; }");
  scroll->viewport()->setAutoFillBackground(false);
  *form = new QWidget;
  (*form)->setObjectName("formView");
  (*form)->setAttribute(Qt::WA_StyledBackground);
  (*form)->resize(Window::kWidth, Window::kHeight);
  return scroll;
}

QLineEdit* AccountForm::fieldRow(QWidget* parent, const char* name, int top, const QString& icon,
                                 const QString& placeholder, int width) {
  auto* box = new QWidget(parent);
  box->setObjectName(QString(name) + "Box");
  box->setGeometry(kLeft, top, width, kFieldHeight);
  box->setAttribute(Qt::WA_StyledBackground);
  // The selector names this box's object, so the border and fill apply to the box alone and not to
  // the text field inside it.
  box->setStyleSheet(QString("#%1Box { background: rgba(255, 255, 255, 28); border: 1px solid rgba(64, 224, 208, 150);"
                             " border-radius: 8px; }")
                         .arg(name));
  // The 22 px icon is centred vertically: with kFieldHeight 44 its top is (44 - 22) / 2 = 11.
  PictureLabel::make(box, "icon", QRect(12, (kFieldHeight - 22) / 2, 22, 22), icon);
  auto* field = new QLineEdit(box);
  field->setObjectName(name);
  // The field starts 44 px in, past the icon at 12 plus its 22 px, and leaves 40 px free on the
  // right; at the default width it is kWidth - 84 wide and 36 px tall, 4 px from the top and
  // bottom.
  field->setGeometry(44, 4, width - 44 - 40, kFieldHeight - 8);
  field->setPlaceholderText(placeholder);
  field->setFrame(false);
  field->setStyleSheet("QLineEdit { background: transparent; color: white; font-size: 16px; }");
  // The placeholder colour is set through the palette, a translucent white at alpha 120.
  QPalette pal = field->palette();
  pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 120));
  field->setPalette(pal);
  return field;
}

QPushButton* AccountForm::roundButton(QWidget* parent, const char* name, const QString& title, int top) {
  auto* b = new QPushButton(title, parent);
  b->setObjectName(name);
  b->setGeometry(kLeft, top, kWidth, kFieldHeight);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet("QPushButton { border-image: url(:/images/roundBtn_un.png) 0 0 0 0 stretch; color: white;"
                   " font-size: 17px; }"
                   "QPushButton:pressed { border-image: url(:/images/roundBtn_on.png) 0 0 0 0 stretch; }");
  return b;
}

void AccountForm::showPassword(QLineEdit* field, QLabel* eye, bool shown) {
  field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  // The eye picture changes together with the echo mode, so it always matches what the field
  // shows.
  eye->setPixmap(platform::Image::named(shown ? "textField_vision" : "pwd_openeye"));
}

void AccountForm::alert(const QString& message) {
  platform::AlertController::show(QStringLiteral("提示"), message, {QStringLiteral("OK")});
}
