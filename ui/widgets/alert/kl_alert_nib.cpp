// The alert's window and outlets (the "KL_Alert" interface file).
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ui/widgets/alert/alert_fonts.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

// The alert's top-level widget: it turns Ctrl+W, Escape and Return/Enter into the callbacks
// buildWindow assigns and leaves any other key to QWidget's handling.
class AlertWindow : public QWidget {
 public:
  // Until buildWindow assigns one, its key falls through to QWidget::keyPressEvent.
  std::function<void()> onEscape, onReturn, onCloseKey;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Enter on the keypad carries the keypad modifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Ctrl+W as well: the window's close key, also before the window system has made the
    // alert the active window (its shortcut needs that).
    if (event->key() == Qt::Key_W && mods == Qt::ControlModifier && onCloseKey) {
      onCloseKey();
      return;
    }
    // Only the bare key counts once the keypad flag is stripped: Shift+Escape or Ctrl+Return falls
    // through.
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && onEscape) {
      onEscape();
      return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier && onReturn) {
      onReturn();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

// Every alert button is momentary, with a light title, a transparent border and a 96×28 size;
// awakeFromNib runs only after all of these are set.
SYFlatButton* makeButton(QWidget* parent, const QColor& normal, const QColor& highlight) {
  auto* b = new SYFlatButton(parent);
  b->setMomentary(true);
  b->setCornerRadius(5);
  b->setBackgroundNormalColor(normal);
  b->setBackgroundHighlightColor(highlight);
  b->setTitleNormalColor(QColor(0xF2, 0xF2, 0xF2));
  b->setTitleHighlightColor(Qt::white);
  b->setBorderNormalColor(QColor(0, 0, 0, 0));
  b->setBorderHighlightColor(QColor(0, 0, 0, 0));
  b->setFixedSize(96, 28);
  b->awakeFromNib();
  return b;
}

}  // namespace

QWidget* KL_Alert::buildWindow() {
  auto* w = new AlertWindow;
  // Ctrl+W is not held back by the key guard, unlike Escape and Return below.
  w->onCloseKey = [this] { dismissByUser(); };
  // A key pressed before the alert could be seen was meant for the window it replaced.
  w->onEscape = [this] {
    if (keysAnswer()) dismissByUser();
  };
  w->onReturn = [this] {
    if (keysAnswer()) defaultByUser();
  };
  w->setWindowTitle(QString());
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
  pal.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
  w->setPalette(pal);
  w->setFixedWidth(460);

  // The outlets are assigned here, so they stay null until the window is built.
  oImageView = new StyleKitImageView(w);
  oImageView->setFixedSize(64, 64);
  oLogoImageView = new QLabel(w);
  oLogoImageView->setFixedSize(24, 24);
  oTitleTextField = new QLabel(w);
  oTitleTextField->setFont(alertTextFont(Font::boldSystemFontOfSize(18)));
  oTitleTextField->setWordWrap(true);
  oInformationTextField = new QLabel(w);
  // The standard size of a message field.
  oInformationTextField->setFont(alertTextFont(Font::systemFontOfSize(13)));
  oInformationTextField->setWordWrap(true);
  oCheckButton = new QCheckBox(w);
  oProgressIndicator = new QProgressBar(w);
  oProgressIndicator->setRange(0, 100);
  oProgressIndicator->setTextVisible(false);

  const QColor grey(0x4A, 0x4A, 0x50), greyLit(0x62, 0x62, 0x6A);
  oOkButton = makeButton(w, QColor(0x1F, 0x6F, 0xD1), QColor(0x3A, 0x8B, 0xF0));
  oCancelButton = makeButton(w, grey, greyLit);
  oThirdButton = makeButton(w, grey, greyLit);
  oHelpButton = makeButton(w, grey, greyLit);
  // The help button replaces makeButton's 96×28 with a 28×28 circle: the corner radius is half its
  // side.
  oHelpButton->setFixedSize(28, 28);
  oHelpButton->setCornerRadius(14);
  oHelpButton->setTitle("?");
  oHelpButton->setFont(Font::boldSystemFontOfSize(15));
  // The alert is the connections' context, so they are dropped when it is destroyed.
  connect(oOkButton, &SYFlatButton::action, this, [this] { okAction(); });
  connect(oCancelButton, &SYFlatButton::action, this, [this] { cancelAction(); });
  connect(oThirdButton, &SYFlatButton::action, this, [this] { thirdAction(); });
  connect(oHelpButton, &SYFlatButton::action, this, [this] { helpAction(); });

  oHelpPopover = new HelpPopover(w);
  // The help text label belongs to the popover; the outlet only points at it.
  oHelpTextField = oHelpPopover->textField();
  oHelpPopover->setKeepClear({oTitleTextField, oInformationTextField});

  auto* text = new QVBoxLayout;
  auto* titleRow = new QHBoxLayout;
  // The title takes all the spare width, and the application icon sits at its top right.
  titleRow->addWidget(oTitleTextField, 1);
  titleRow->addWidget(oLogoImageView, 0, Qt::AlignTop);
  text->addLayout(titleRow);
  text->addWidget(oInformationTextField);
  text->addWidget(oCheckButton);
  text->addWidget(oProgressIndicator);
  text->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(oImageView, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  // The help button sits alone on the left; the stretch pushes Third, Cancel and OK to the right,
  // with OK last.
  buttons->addWidget(oHelpButton);
  buttons->addStretch(1);
  buttons->addWidget(oThirdButton);
  buttons->addWidget(oCancelButton);
  buttons->addWidget(oOkButton);
  // The root layout is installed on the window itself; the top part gets the extra height.
  auto* root = new QVBoxLayout(w);
  root->setContentsMargins(20, 20, 20, 16);
  root->setSpacing(16);
  root->addLayout(top, 1);
  root->addLayout(buttons);
  return w;
}
