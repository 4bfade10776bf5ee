#include "model/failed_saves_alert.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "platform/dispatch.h"
#include "platform/window_placement.h"
#include "ptp/cache/cache_save_queue.h"
#include "ui/widgets/alert/kl_alert.h"

namespace FailedSavesAlert {

namespace {

// The alert, kept until the next one replaces it (never let go inside its own handler).
// Not modal: saving goes on behind it and the windows stay usable, a quit included.
// Never destroyed: an alert's widgets must not go after the application object has.
std::shared_ptr<KL_Alert>& gShown = *new std::shared_ptr<KL_Alert>;
// One update queued at a time: a burst of refusals is one look at the held photos.
std::atomic<bool> gQueued{false};
// Refused photos lost for room that the user has been told of (GUI thread): an alert
// tells only those after them.
size_t gLostBefore = 0;
// The count of those lost for room as the shown alert's text states it (GUI thread).
size_t gLostShown = 0;
// The quit window tells from now on (GUI thread).
bool gHandedOver = false;

// The window the alert is over (its owner), when it is one of ours.
QWidget* ownerOf(QWidget* alert) {
  QWindow* handle = alert ? alert->windowHandle() : nullptr;
  QWindow* owner = handle ? handle->transientParent() : nullptr;
  if (owner == nullptr) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowHandle() == owner) return w;
  return nullptr;
}

// Once an alert has closed (its handler runs before), the keyboard goes back to the window
// it was over: without a window manager it would stay with the root window, and the keys
// (Ctrl+Q) with it.
void returnKeysTo(QPointer<QWidget> owner) {
  if (!owner) return;
  QTimer::singleShot(0, owner, [owner] {
    if (!owner || !owner->isVisible() || QApplication::activeModalWidget() != nullptr) return;
    owner->activateWindow();
  });
}

void returnKeysToOwner() { returnKeysTo(ownerOf(shownWindow())); }

// What the user read is told; a loss the text did not show yet is told anew.
void answered() {
  gLostBefore = gLostShown;
  returnKeysToOwner();
}
// An alert gone in any way (answered, or closed by the quit) told what its text showed.
void noteGone() {
  if (!shownWindow()) {
    gLostBefore = gLostShown;
  }
}

// A note that photos were given up, kept until it is closed: a second one never takes the
// first away unread; its OK gives the keys back to the window it was over (GUI thread).
void showNote(const QString& text, QPointer<QWidget> owner = {}) {
  static std::vector<std::shared_ptr<KL_Alert>>& notes = *new std::vector<std::shared_ptr<KL_Alert>>;
  std::erase_if(notes, [](const std::shared_ptr<KL_Alert>& n) {
    return n->isWindowLoaded() && !n->window()->isVisible();
  });
  auto note = KL_Alert::klAlertWithStyle(AlertStyleCaution);
  note->setTitleText(QStringLiteral("Photos Given Up"));
  note->setOkButtonText(QStringLiteral("OK"), [owner] { returnKeysTo(owner); });
  note->setInformationText(text);
  notes.push_back(note);
  Dispatch::main([note] { note->showNonModal(); });
}

void giveUp() {
  const QPointer<QWidget> owner = ownerOf(shownWindow());
  answered();
  const size_t lost = cacheGiveUpRefusedSaves();
  if (lost == 0) return;
  showNote(QStringLiteral("%1 %2 not saved. ").arg(photoCount(lost), lost == 1 ? QStringLiteral("was") : QStringLiteral("were")) +
               whereLost(lost),
           owner);
}

// Photos given up for room that no text told yet, told in a note.
void tellLostNow() {
  if (gHandedOver) return;
  noteGone();
  const size_t lostNow = cacheRefusedSavesLost();
  if (lostNow <= gLostBefore) return;
  showNote(lostForRoom(lostNow - gLostBefore));
  gLostBefore = gLostShown = lostNow;
}

void update() {
  gQueued = false;
  if (gHandedOver) return;
  noteGone();
  const std::vector<std::string> names = cacheRefusedSaves();
  const size_t lostNow = cacheRefusedSavesLost();
  if (names.empty()) {
    // None is held any more (tried again once a save succeeded, or given up): an alert up
    // would name photos that are not held. What it said of losses was read.
    if (shownWindow()) {
      answered();
      gShown->abandon();
    }
    // Losses it never showed are told at once.
    tellLostNow();
    return;
  }
  const QString text = message(names, lostNow - gLostBefore);
  gLostShown = lostNow;
  if (QWidget* w = shownWindow()) {
    gShown->setInformationText(text);
    // A longer text grows the window rather than being cut, up and down alike: it stays
    // centred over the window it belongs to.
    if (QLayout* layout = w->layout()) {
      layout->invalidate();  // what it measured was for the shorter text
      layout->activate();
      const int need = layout->totalHeightForWidth(w->width());
      if (need > w->height()) WindowPlacement::resizeKeepingCentre(w, QSize(w->width(), need));
    }
    return;
  }
  auto alert = KL_Alert::klAlertWithStyle(AlertStyleStop);
  alert->setTitleText(QStringLiteral("Photos Not Saved"));
  alert->setInformationText(text);
  alert->setOkButtonText(QStringLiteral("Try Again"), [] {
    answered();
    cacheRetryRefusedSaves();
  });
  alert->setCancelButtonText(QStringLiteral("Give Up"), giveUp);
  gShown = alert;
  alert->showNonModal();
}

}  // namespace

void tell() {
  if (gQueued.exchange(true)) return;
  Dispatch::main(update);
}

size_t handOver() {
  gHandedOver = true;
  // An alert the quit closed told what its text showed; a note queued told its own.
  gLostBefore = gLostShown = std::max(gLostBefore, gLostShown);
  return gLostShown;
}

QWidget* shownWindow() {
  return gShown && gShown->isWindowLoaded() && gShown->window()->isVisible() ? gShown->window() : nullptr;
}

QString photoCount(size_t n) {
  return n == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(n);
}

QString photoList(const std::vector<std::string>& names, size_t shown) {
  QStringList first;
  for (size_t i = 0; i < names.size() && i < shown; ++i) first << QString::fromStdString(names[i]);
  if (names.size() <= shown) {
    if (first.size() <= 1) return first.join(QString());
    const QString last = first.takeLast();
    return first.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
  }
  return first.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - shown);
}

QString whereLost(size_t n) {
  // A click fetches what the pane shows: a JPEG whole, but of a raw only its preview.
  return n == 1 ? QStringLiteral("It is not in the save folder. While the device still holds it, a click on it in the "
                                 "strip brings it back: a JPEG itself, but of a raw only its preview, not the raw file.")
                : QStringLiteral("They are not in the save folder. While the device still holds them, a click on one "
                                 "in the strip brings it back: a JPEG itself, but of a raw only its preview, not the "
                                 "raw file.");
}

QString lostForRoom(size_t n) {
  return QStringLiteral("%1 refused earlier %2 given up: there was no room left to hold %3. ")
             .arg(photoCount(n), n == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                  n == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
         whereLost(n);
}

QString message(const std::vector<std::string>& names, size_t lostForRoomCount) {
  const size_t n = names.size();
  QString text = QStringLiteral(
      "The save folder cannot be written: it is missing, read-only or full. Make it writable again, then click "
      "Try Again.");
  text += QStringLiteral("\n\n%1 %2 held until then: %3.")
              .arg(photoCount(n), n == 1 ? QStringLiteral("is") : QStringLiteral("are"), photoList(names));
  if (lostForRoomCount > 0) text += QStringLiteral("\n\n") + lostForRoom(lostForRoomCount);
  return text;
}

}  // namespace FailedSavesAlert
