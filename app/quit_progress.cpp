#include "app/quit_progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

#include "model/failed_saves_alert.h"
#include "platform/worker_threads.h"
#include "platform/window_placement.h"
#include "ptp/base/timing.h"

namespace {
// How often the count is read again.
constexpr int kQuitPollMs = 100;

QString themOrIt(size_t n) { return n == 1 ? QStringLiteral("it") : QStringLiteral("them"); }

const QString kWritingSentence = QStringLiteral(" The photo being written now is finished first.");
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
  connect(&poll_, &QTimer::timeout, this, [this] {
    poll();
    refit();  // a frame a window manager has drawn since
  });
  poll_.start();
  poll();
}

void QuitProgressWindow::showCentred() {
  centred_ = true;
  if (QLayout* l = layout()) l->activate();
  WindowPlacement::centreOnScreen(this);
  centredSize_ = frameGeometry().size();
  show();
  raise();
}

void QuitProgressWindow::refit() {
  // A fixed-size layout takes the size of its new text when activated; a window whose size
  // changed, or whose frame a window manager has only now drawn, is centred again rather
  // than grown downward (one whose size did not change is left where it is).
  if (QLayout* l = layout()) l->activate();
  if (!centred_ || !isVisible() || frameGeometry().size() == centredSize_) return;
  WindowPlacement::centreOnScreen(this);
  centredSize_ = frameGeometry().size();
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
        settle(InHand::Gone);
        return;
      }
      showRefused(refused);
      return;
    }
    case State::Asking:
      // The number asked about stays the number that would be lost; once none is left to
      // lose and nothing is being written, the quit goes on as if the question was not asked.
      if (hooks_.toSave() == 0) {
        state_ = State::Saving;
        poll();
        return;
      }
      showAsking();
      return;
    case State::Refused: {
      // Photos still to come (a session's queue still draining) are saved first.
      if (hooks_.toSave() > 0) {
        state_ = State::Saving;
        poll();
        return;
      }
      const size_t room = hooks_.lostForRoom ? hooks_.lostForRoom() : 0;
      if (room != roomShown_) showRefused(hooks_.refused());
      return;
    }
    case State::Finishing: {
      const std::string writing = hooks_.writing();
      if (!writing.empty() || hooks_.decoding() > 0) {
        showFinishing(writing);
        return;
      }
      // Written, or refused: a refused one was held, and is lost with the others.
      const std::vector<std::string> refused = hooks_.refused();
      if (refused.empty()) {
        // Written: after all, when "Quit Now" offered to give it up or waited for its rename.
        if (landing_) showTold(InHand::WrittenAfterAll, {lastWriting_});
        else settle(offerTaken_ ? InHand::WrittenAfterAll : InHand::Gone, {lastWriting_});
        return;
      }
      inHandLost_ += hooks_.giveUpRefused();
      showTold(InHand::Refused, refused);
      return;
    }
    case State::Landing:
      // Its writer's outcome, as the photo in hand's (saved, or refused and held), once
      // known; at the end's bound, it may still land.
      if (hooks_.writing().empty()) {
        state_ = State::Finishing;
        poll();
      } else if (WorkerThreads::endTimeLeft().count() == 0) {
        // At the bound the quit goes on, as the window said it would, with no press: its
        // last word stays a moment, and the log keeps it.
        showTold(InHand::MayStillLand, {lastWriting_});
        qWarning().noquote() << QStringLiteral("quit: %1").arg(message_->text());
        QTimer::singleShot(timing().quitLastWordShown.load(), this, [this] { end(); });
      }
      return;
    case State::Told:
    case State::Finished:
      return;
  }
}

size_t QuitProgressWindow::lostNow() const {
  if (!answered_) return 0;
  return givenUpByAnswer_ + hooks_.lostAsTheyCome() + inHandLost_;
}

QString QuitProgressWindow::roomText() {
  roomShown_ = hooks_.lostForRoom ? hooks_.lostForRoom() : 0;
  return roomShown_ == 0 ? QString() : FailedSavesAlert::lostForRoom(roomShown_);
}

void QuitProgressWindow::settle(InHand inHand, const std::vector<std::string>& names) {
  lost_ = lostNow();
  const size_t room = hooks_.lostForRoom ? hooks_.lostForRoom() : 0;
  if (lost_ == stated_ && room == roomAnswered_) {
    end();
    return;
  }
  // What the user last read is not what is lost: said first, then the end.
  showTold(lost_ == stated_ ? InHand::Gone : inHand, names);
}

void QuitProgressWindow::showSaving(size_t left) {
  releaseRoom();
  shown_ = left;
  QString text = left == 1 ? QStringLiteral("Saving 1 photo to the save folder before quitting…")
                           : QStringLiteral("Saving %1 photos to the save folder before quitting…").arg(left);
  // The held ones are among what the question counts: said here too, so the numbers agree.
  if (const size_t held = hooks_.refused().size(); held > 0)
    text += held == 1 ? QStringLiteral(" 1 more is held because the save folder refused it.")
                      : QStringLiteral(" %1 more are held because the save folder refused them.").arg(held);
  message_->setText(text);
  const QString room = roomText();
  detail_->setText(room);
  detail_->setVisible(!room.isEmpty());
  keepSaving_->hide();
  quitNow_->setText(QStringLiteral("Quit Now"));
  refit();
}

void QuitProgressWindow::showAsking() {
  const size_t lose = hooks_.toLose();
  const bool writing = !hooks_.writing().empty();
  const std::vector<std::string> held = hooks_.refused();
  shown_ = lose;
  QString text;
  if (lose == 0)
    text = QStringLiteral("Only the photo being written now is not saved yet; it is finished first. Quit now?");
  else {
    // After an answer not taken because the number grew, by how much.
    const QString more = askedAbout_ && lose > *askedAbout_
                             ? QStringLiteral(", %1 more than you were asked about").arg(lose - *askedAbout_)
                             : QString();
    text = (lose == 1 ? QStringLiteral("1 photo is not saved yet") : QStringLiteral("%1 photos are not saved yet").arg(lose)) +
           more + (lose == 1 ? QStringLiteral(". Quit now and lose it?") : QStringLiteral(". Quit now and lose them?")) +
           (writing ? kWritingSentence : QString());
  }
  // The room of its longest wording, with the sentence on the photo being written, which
  // comes and goes as each photo is written: kept while the question is up.
  if (text != message_->text()) {
    if (lose > 0 && !writing) {
      message_->setText(text + kWritingSentence);
      holdRoom(message_, message_->heightForWidth(message_->width()));
    }
    message_->setText(text);
    holdRoom(message_, message_->heightForWidth(message_->width()));
  }
  // The held ones are named, as the refused listing names them.
  QStringList detail;
  if (!held.empty())
    detail << QStringLiteral("Among them, held because the save folder refused %1: %2.")
                  .arg(themOrIt(held.size()), FailedSavesAlert::photoList(held));
  if (const QString room = roomText(); !room.isEmpty()) detail << room;
  detail_->setText(detail.join(QStringLiteral("\n\n")));
  // Once shown while asking, its room stays too, empty.
  detail_->setVisible(!detail.isEmpty() || (roomHeld_ && !detail_->isHidden()));
  if (!detail_->isHidden()) holdRoom(detail_, detail_->heightForWidth(detail_->width()));
  // As wide as its widest wording, right-aligned: neither button moves as the number falls.
  if (!roomHeld_) {
    for (const char* wording : {"Quit Now", "Quit and Lose It", "Quit and Lose Them"}) {
      quitNow_->setText(QString::fromLatin1(wording));
      quitNow_->setMinimumWidth(std::max(quitNow_->minimumWidth(), quitNow_->sizeHint().width()));
    }
  }
  quitNow_->setText(lose == 0   ? QStringLiteral("Quit Now")
                    : lose == 1 ? QStringLiteral("Quit and Lose It")
                                : QStringLiteral("Quit and Lose Them"));
  keepSaving_->setText(QStringLiteral("Keep Saving"));
  keepSaving_->show();
  roomHeld_ = true;
  refit();
}

void QuitProgressWindow::holdRoom(QLabel* label, int height) {
  if (height > label->minimumHeight()) label->setMinimumHeight(height);
}

void QuitProgressWindow::releaseRoom() {
  if (!roomHeld_) return;
  roomHeld_ = false;
  message_->setMinimumHeight(0);
  detail_->setMinimumHeight(0);
  quitNow_->setMinimumWidth(0);
}

void QuitProgressWindow::showRefused(const std::vector<std::string>& names) {
  releaseRoom();
  state_ = State::Refused;
  shown_ = names.size();
  // Asked again because more came: the listing says so too.
  const QString more = askedAbout_ && names.size() > *askedAbout_
                           ? QStringLiteral(" (%1 more than you were asked about)").arg(names.size() - *askedAbout_)
                           : QString();
  message_->setText(
      QStringLiteral("%1 could not be saved%2: the save folder cannot be written (missing, read-only or full). Make "
                     "it writable again and click Try Again, or quit and lose %3.")
          .arg(FailedSavesAlert::photoCount(names.size()), more, themOrIt(names.size())));
  QString detail = FailedSavesAlert::photoList(names) + QLatin1Char('.');
  if (const QString room = roomText(); !room.isEmpty()) detail += QStringLiteral("\n\n") + room;
  detail_->setText(detail);
  detail_->show();
  keepSaving_->setText(QStringLiteral("Try Again"));
  keepSaving_->show();
  quitNow_->setText(names.size() == 1 ? QStringLiteral("Quit and Lose It") : QStringLiteral("Quit and Lose Them"));
  refit();
}

void QuitProgressWindow::showFinishing(const std::string& writing) {
  releaseRoom();
  lost_ = lostNow();
  if (!offerTaken_) stated_ = lost_;  // an offer taken stands until the last word
  const QString name = QString::fromStdString(writing);
  QString text = lost_ == 0 ? QString()
                            : QStringLiteral("%1 %2 given up. ")
                                  .arg(FailedSavesAlert::photoCount(lost_),
                                       lost_ == 1 ? QStringLiteral("was") : QStringLiteral("were"));
  if (writing.empty()) {
    // Only a message still being read: what it holds is given up as it comes.
    lastWriting_.clear();
    message_->setText(text + QStringLiteral("Quitting…"));
    detail_->hide();
    keepSaving_->hide();
    quitNow_->setText(QStringLiteral("Quit Now"));
    quitNow_->show();  // hidden while a photo in its rename was waited for
    refit();
    return;
  }
  lastWriting_ = writing;
  text += QStringLiteral("Finishing %1, the photo being written now, before quitting…").arg(name);
  message_->setText(text);
  // Only a photo that can still be given up is offered: one whose rename into the folder
  // has begun lands or is refused whatever is pressed.
  if (!hooks_.canGiveUpWriting || hooks_.canGiveUpWriting()) {
    inAllOffer_ = lost_ + 1;
    detail_->setText(QStringLiteral("If the save folder does not answer, Quit Now gives %1 up too: %2 lost in all.")
                         .arg(name, FailedSavesAlert::photoCount(inAllOffer_)));
  } else {
    inAllOffer_ = lost_;
    detail_->setText(QStringLiteral("%1 is already being put into the save folder, so it cannot be given up. If the "
                                    "save folder does not answer, Quit Now waits for it at most %2 s and quits.")
                         .arg(name)
                         .arg(WorkerThreads::endGiveUp().count() / 1000));
  }
  detail_->show();
  keepSaving_->hide();
  quitNow_->setText(QStringLiteral("Quit Now"));
  quitNow_->show();
  refit();
}

void QuitProgressWindow::showLanding() {
  releaseRoom();
  state_ = State::Landing;
  landing_ = true;
  lost_ = lostNow();
  const QString name = QString::fromStdString(lastWriting_);
  QString text = lost_ == 0 ? QString()
                            : QStringLiteral("%1 %2 given up. ")
                                  .arg(FailedSavesAlert::photoCount(lost_),
                                       lost_ == 1 ? QStringLiteral("was") : QStringLiteral("were"));
  message_->setText(text + QStringLiteral("%1 is already being put into the save folder, so it is not given up. "
                                          "Quitting once the folder answers…")
                               .arg(name));
  detail_->hide();
  keepSaving_->hide();
  quitNow_->hide();
  refit();
}

void QuitProgressWindow::showTold(InHand inHand, const std::vector<std::string>& names) {
  releaseRoom();
  state_ = State::Told;
  lost_ = lostNow();
  stated_ = lost_;
  QString text;
  switch (inHand) {
    case InHand::MayStillLand:
      text = QStringLiteral("%1 may still be saved: the save folder has not answered yet. ")
                 .arg(QString::fromStdString(names.front()));
      break;
    case InHand::Refused:
      text = QStringLiteral("%1 could not be saved either: the save folder refused %2. ")
                 .arg(FailedSavesAlert::photoList(names), themOrIt(names.size()));
      break;
    case InHand::WrittenAfterAll:
      if (!names.empty())
        text = QStringLiteral("%1 was saved after all. ").arg(QString::fromStdString(names.front()));
      break;
    case InHand::Gone:
      break;
  }
  const QString room = roomText();
  if (answered_ || room.isEmpty())
    text += lost_ == 0 ? QStringLiteral("No photo is lost.")
                       : QStringLiteral("%1 %2 lost.").arg(FailedSavesAlert::photoCount(lost_),
                                                           lost_ == 1 ? QStringLiteral("is") : QStringLiteral("are"));
  if (text.isEmpty()) {
    // Every other photo is saved; the ones given up for room are the last word.
    message_->setText(room);
    detail_->hide();
  } else {
    message_->setText(text);
    detail_->setText(room);
    detail_->setVisible(!room.isEmpty());
  }
  keepSaving_->hide();
  quitNow_->setText(QStringLiteral("Quit"));
  quitNow_->show();
  refit();
}

void QuitProgressWindow::quitNowClicked() {
  switch (state_) {
    case State::Saving:
      askedAbout_.reset();
      state_ = State::Asking;
      showAsking();
      return;
    case State::Asking:
    case State::Refused: {
      // The answer is taken unless it would now give up more than the user read: a save
      // that ended since the window last looked only makes the loss smaller. It gives up what
      // is still unsaved, and the window's next text says that very number (it never ends on
      // one it did not state last). More photos than stated are asked about again.
      const size_t now = hooks_.toLose();
      if (now > shown_) {
        askedAbout_ = shown_;
        state_ = State::Asking;
        showAsking();
        return;
      }
      // Held photos given up for room since the text was read are told before the end.
      roomAnswered_ = roomShown_;
      stated_ = shown_;
      givenUpByAnswer_ = hooks_.giveUp();
      answered_ = true;
      state_ = State::Finishing;
      poll();
      return;
    }
    case State::Finishing: {
      // The folder does not answer: the photo being written is given up too, as offered.
      if (lastWriting_.empty()) {
        // Nothing was offered: only a message still being read, whose photo goes as it comes.
        settle(InHand::Gone);
        return;
      }
      offerTaken_ = true;
      stated_ = inAllOffer_;
      if (hooks_.writing().empty()) {
        // Written or refused since the window last looked: it says what came of it.
        poll();
        return;
      }
      if (hooks_.giveUpWriting()) {
        ++inHandLost_;
        settle(InHand::Gone);
        return;
      }
      // Being renamed into place: nothing can stop it any more, so it is not lost. The quit
      // is decided; the window waits for the folder's answer within the end's bound.
      WorkerThreads::startEndClock();
      showLanding();
      return;
    }
    case State::Landing:
      return;  // no button
    case State::Told:
      end();
      return;
    case State::Finished:
      return;
  }
}

void QuitProgressWindow::otherClicked() {
  // "Keep Saving" while asking, "Try Again" for the refused photos: back to counting.
  if (state_ != State::Asking && state_ != State::Refused) return;
  if (state_ == State::Refused) hooks_.retry();
  askedAbout_.reset();
  state_ = State::Saving;
  poll();
}

void QuitProgressWindow::end() {
  if (state_ == State::Finished) return;
  state_ = State::Finished;
  poll_.stop();
  // The quit is decided: the window goes now, before the end waits for what still runs
  // (none of its buttons would do anything any more).
  hide();
  WorkerThreads::startEndClock();
  hooks_.finish(lost_);
}

void QuitProgressWindow::closeEvent(QCloseEvent* event) {
  // Closing it gives nothing up: while asking it goes back to saving; while saving, with
  // the refused listing, or while the photo in hand is finished, it stays as it is.
  event->ignore();
  if (state_ == State::Asking) otherClicked();
  else if (state_ == State::Told) end();
}
