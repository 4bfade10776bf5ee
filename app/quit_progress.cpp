#include "app/quit_progress.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/window_placement.h"

namespace {
// How often the count is read again.
constexpr int kQuitPollMs = 100;
}  // namespace

QuitProgressWindow::QuitProgressWindow(std::function<size_t()> toSave, std::function<QStringList()> failed,
                                       std::function<void()> giveUp, std::function<void()> finish)
    : toSave_(std::move(toSave)), failed_(std::move(failed)), giveUp_(std::move(giveUp)), finish_(std::move(finish)) {
  setObjectName(QStringLiteral("QuitProgressWindow"));
  setWindowTitle(QStringLiteral("Saving Photos"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("quitMessage"));
  message_->setWordWrap(true);
  detail_ = new QLabel(this);
  detail_->setObjectName(QStringLiteral("quitDetail"));
  detail_->setWordWrap(true);
  detail_->hide();
  layout->addWidget(message_);
  layout->addWidget(detail_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  keepSaving_ = new QPushButton(QStringLiteral("Keep Saving"), this);
  keepSaving_->hide();
  quitNow_ = new QPushButton(QStringLiteral("Quit Now"), this);
  quitNow_->setObjectName(QStringLiteral("quitNowButton"));
  buttons->addWidget(keepSaving_);
  buttons->addWidget(quitNow_);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  connect(quitNow_, &QPushButton::clicked, this, [this] {
    if (finished_) {
      finish_();
    } else if (asking_) {
      poll_.stop();
      finished_ = true;
      giveUp_();
      finish_();
    } else {
      askToGiveUp();
    }
  });
  connect(keepSaving_, &QPushButton::clicked, this, [this] {
    asking_ = false;
    keepSaving_->hide();
    quitNow_->setText(QStringLiteral("Quit Now"));
    poll();
  });
  poll_.setInterval(kQuitPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
  poll_.start();
  poll();
}

void QuitProgressWindow::poll() {
  if (finished_) return;
  const size_t left = toSave_();
  shown_ = left;
  if (left == 0) {
    done();
    return;
  }
  if (asking_) return;
  message_->setText(left == 1 ? QStringLiteral("Saving 1 photo to the save folder before quitting…")
                              : QStringLiteral("Saving %1 photos to the save folder before quitting…").arg(left));
}

void QuitProgressWindow::askToGiveUp() {
  const size_t left = toSave_();
  asking_ = true;
  message_->setText(left == 1 ? QStringLiteral("1 photo is not saved yet. Quit now and lose it?")
                              : QStringLiteral("%1 photos are not saved yet. Quit now and lose them?").arg(left));
  quitNow_->setText(QStringLiteral("Quit and Lose Them"));
  keepSaving_->show();
}

void QuitProgressWindow::done() {
  poll_.stop();
  finished_ = true;
  const QStringList failed = failed_();
  if (failed.isEmpty()) {
    finish_();
    return;
  }
  // Told before the end: the photos the save folder refused.
  message_->setText(failed.size() == 1 ? QStringLiteral("1 photo could not be saved to the save folder:")
                                       : QStringLiteral("%1 photos could not be saved to the save folder:")
                                             .arg(failed.size()));
  detail_->setText(failed.join(QStringLiteral(", ")));
  detail_->show();
  keepSaving_->hide();
  quitNow_->setText(QStringLiteral("Quit"));
}

void QuitProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing it is a "Quit Now": asked first while photos are still to save.
  event->ignore();
  quitNow_->click();
}
