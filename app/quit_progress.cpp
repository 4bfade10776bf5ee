#include "app/quit_progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "model/failed_saves_alert.h"

namespace {
// How often the count is read again.
constexpr int kQuitPollMs = 100;
}  // namespace

QuitProgressWindow::QuitProgressWindow(QuitProgressHooks hooks) : hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("QuitProgressWindow"));
  setWindowTitle(QStringLiteral("Saving Photos"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);  // grows with its text, never clips it
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("quitMessage"));
  message_->setWordWrap(true);
  message_->setFixedWidth(420);
  detail_ = new QLabel(this);
  detail_->setObjectName(QStringLiteral("quitDetail"));
  detail_->setWordWrap(true);
  detail_->setFixedWidth(420);
  detail_->hide();
  layout->addWidget(message_);
  layout->addWidget(detail_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  keepSaving_ = new QPushButton(QStringLiteral("Keep Saving"), this);
  keepSaving_->setObjectName(QStringLiteral("keepSavingButton"));
  keepSaving_->hide();
  quitNow_ = new QPushButton(QStringLiteral("Quit Now"), this);
  quitNow_->setObjectName(QStringLiteral("quitNowButton"));
  buttons->addWidget(keepSaving_);
  buttons->addWidget(quitNow_);
  layout->addLayout(buttons);
  connect(quitNow_, &QPushButton::clicked, this, [this] { quitNowClicked(); });
  connect(keepSaving_, &QPushButton::clicked, this, [this] { otherClicked(); });
  poll_.setInterval(kQuitPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
  poll_.start();
  poll();
}

void QuitProgressWindow::showCentred() {
  adjustSize();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
}

void QuitProgressWindow::poll() {
  switch (state_) {
    case State::Saving: {
      const size_t left = hooks_.toSave();
      if (left > 0) {
        showSaving(left);
        return;
      }
      const std::vector<std::string> refused = hooks_.refused();
      if (refused.empty()) {
        state_ = State::Finished;
        poll_.stop();
        hooks_.finish();
        return;
      }
      showRefused(refused);
      return;
    }
    case State::Asking:
      // The number asked about stays the number that would be lost; once none is left to
      // lose, the quit goes on as if the question was not asked.
      if (hooks_.toSave() == 0) {
        state_ = State::Saving;
        poll();
        return;
      }
      showAsking();
      return;
    case State::Refused:
    case State::Finished:
      return;
  }
}

void QuitProgressWindow::showSaving(size_t left) {
  shown_ = left;
  message_->setText(left == 1 ? QStringLiteral("Saving 1 photo to the save folder before quitting…")
                              : QStringLiteral("Saving %1 photos to the save folder before quitting…").arg(left));
  detail_->hide();
  keepSaving_->hide();
  quitNow_->setText(QStringLiteral("Quit Now"));
}

void QuitProgressWindow::showAsking() {
  const size_t lose = hooks_.toLose();
  const bool writing = hooks_.toSave() > lose;
  shown_ = lose;
  QString text;
  if (lose == 0)
    text = QStringLiteral("Only the photo being written now is not saved yet; it is finished first. Quit now?");
  else
    text = (lose == 1 ? QStringLiteral("1 photo is not saved yet. Quit now and lose it?")
                      : QStringLiteral("%1 photos are not saved yet. Quit now and lose them?").arg(lose)) +
           (writing ? QStringLiteral(" The photo being written now is finished first.") : QString());
  message_->setText(text);
  quitNow_->setText(lose == 1 ? QStringLiteral("Quit and Lose It") : QStringLiteral("Quit and Lose Them"));
  keepSaving_->setText(QStringLiteral("Keep Saving"));
  keepSaving_->show();
}

void QuitProgressWindow::showRefused(const std::vector<std::string>& names) {
  state_ = State::Refused;
  shown_ = names.size();
  message_->setText(
      QStringLiteral("%1 could not be saved: the save folder cannot be written (missing, read-only or full). Make "
                     "it writable again and click Try Again, or quit and lose %2.")
          .arg(FailedSavesAlert::photoCount(names.size()),
               names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
  detail_->setText(FailedSavesAlert::photoList(names) + QLatin1Char('.'));
  detail_->show();
  keepSaving_->setText(QStringLiteral("Try Again"));
  keepSaving_->show();
  quitNow_->setText(names.size() == 1 ? QStringLiteral("Quit and Lose It") : QStringLiteral("Quit and Lose Them"));
}

void QuitProgressWindow::quitNowClicked() {
  switch (state_) {
    case State::Saving:
      state_ = State::Asking;
      showAsking();
      return;
    case State::Asking:
    case State::Refused:
      state_ = State::Finished;
      poll_.stop();
      hooks_.giveUp();
      hooks_.finish();
      return;
    case State::Finished:
      hooks_.finish();
      return;
  }
}

void QuitProgressWindow::otherClicked() {
  // "Keep Saving" while asking, "Try Again" for the refused photos: back to counting.
  if (state_ == State::Refused) hooks_.retry();
  if (state_ == State::Finished) return;
  state_ = State::Saving;
  poll_.start();
  poll();
}

void QuitProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing it is a "Quit Now": asked first while photos are still to save.
  event->ignore();
  quitNow_->click();
}
