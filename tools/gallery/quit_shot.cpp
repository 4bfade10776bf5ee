// Shows the quit window in one of its states, on whatever display the platform gives (an
// X display with or without a window manager, at QT_SCALE_FACTOR 1 or 2), for review with
// korvalume-screengrab; it stays up until killed or 60 s have passed.
//   saving          counting down, with a photo being written and a refused photo held
//   question        the question with a photo being written and a refused photo held
//   question-between the question between two photos' writes: the sentence on the photo being
//                   written is not there, its room is kept
//   asked-again     the question pressed after the photo in hand was refused: more to lose
//   question-room   ... with three refused photos held and one given up for room
//   finishing       after "Quit and Lose Them", while the photo in hand is finished
//   told            the photo in hand refused after the answer
//   told-after-all  "Quit Now" pressed while finishing, and the photo in hand written anyway
//   landing         "Quit Now" pressed while finishing, the photo in hand being renamed into place
//   told-may-still  ... and the end's bound passed before the folder answered
//   ended           "Quit" pressed on told-after-all's last word: the end then waits 3 s (as for
//                   a task still running), with no quit window left on screen
//   told-room       every photo saved but one held photo given up for room
//   listing         46 refused photos held
//   listing-room    three refused photos held and two given up for room
// Usage: korvalume-quit-shot <state> [--check]
//   --check  ends once the state is shown (the test run walks every state, so that a hook the
//            window gains and the tool does not fake fails there, not at the next review)
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/app_delegate.h"
#include "app/quit_progress.h"
#include "platform/worker_threads.h"
#include "ptp/base/timing.h"

namespace {
const std::vector<std::string> kStates = {"saving",         "question",  "question-between", "asked-again",  "question-room",
                                          "finishing",      "told",      "told-after-all", "told-room",
                                          "listing",        "listing-room", "landing",    "told-may-still",
                                          "ended"};
}  // namespace

int main(int argc, char** argv) {
  const std::string state = argc >= 2 ? argv[1] : "";
  const bool check = argc == 3 && std::strcmp(argv[2], "--check") == 0;
  if (std::find(kStates.begin(), kStates.end(), state) == kStates.end() || argc > 3 || (argc == 3 && !check)) {
    std::string all;
    for (const std::string& s : kStates) all += (all.empty() ? "" : "|") + s;
    std::fprintf(stderr, "usage: korvalume-quit-shot %s [--check]\n", all.c_str());
    return 2;
  }
  QApplication app(argc, argv);
  AppDelegate::applyDarkAppearance();
  const bool landing = state == "landing" || state == "told-may-still";
  const bool ended = state == "ended";
  // The end's bound, which the window's wait for a photo landing takes its share of.
  if (state == "told-may-still") {
    WorkerThreads::setEndGiveUp(std::chrono::milliseconds(0));
    // Its last word, which then ends the quit by itself, stays up for the shot.
    timing().quitLastWordShown = std::chrono::seconds(60);
  }
  const bool listing = state.rfind("listing", 0) == 0;
  size_t toSave = listing || state == "told-room" ? 0 : 3;
  // Photos given up for room, told by the window (none of them told elsewhere).
  size_t room = state == "question-room" || state == "told-room" ? 1 : state == "listing-room" ? 2 : 0;
  std::vector<std::string> refused;
  if (state == "listing")
    for (int i = 1; i <= 46; ++i) refused.push_back("IMG_" + std::to_string(i) + ".JPG");
  else if (state == "question-room" || state == "listing-room")
    refused = {"IMG_1.JPG", "IMG_4.JPG", "IMG_7.JPG"};
  else if (state != "told-room")
    refused = {"IMG_1.JPG"};
  std::string writing = state == "told-room" || state == "question-between" ? "" : "IMG_2.JPG";
  QuitProgressHooks hooks;
  hooks.toSave = [&] { return toSave; };
  hooks.toLose = [&] { return toSave - (toSave > 0 && !writing.empty() ? 1 : 0) + refused.size(); };
  hooks.refused = [&] { return refused; };
  hooks.writing = [&] { return writing; };
  hooks.retry = [] {};
  hooks.giveUp = [&] {
    const size_t n = toSave - 1 + refused.size();
    toSave = 1;
    refused.clear();
    if (state == "told") {
      writing.clear();
      refused = {"IMG_2.JPG"};
    }
    return n;
  };
  hooks.giveUpRefused = [&] {
    const size_t n = refused.size();
    refused.clear();
    return n;
  };
  hooks.decoding = [] { return size_t(0); };
  hooks.lostAsTheyCome = [] { return size_t(0); };
  // The photo in hand is being renamed into place: not given up, and in the folder at once.
  hooks.giveUpWriting = [&] {
    if (landing) return false;  // and it stays in its rename
    writing.clear();
    toSave = 0;
    return false;
  };
  hooks.lostForRoom = [&] { return room; };
  // As the application's: its loop returns, and the end's waits follow.
  hooks.finish = [ended](size_t) {
    if (ended) QCoreApplication::exit(0);
  };
  QuitProgressWindow window(std::move(hooks));
  window.showCentred();
  // The buttons are pressed once the window has been up a moment, as a user would, so that
  // the shot shows it after it grew or shrank on screen; "shown" on stdout says it is there.
  QTimer::singleShot(1000, &window, [&] {
    QPushButton* quitNow = window.findChild<QPushButton*>(QStringLiteral("quitNowButton"));
    if (state == "saving") {
      std::printf("shown\n");
      std::fflush(stdout);
      if (check) QCoreApplication::exit(0);
      return;
    }
    if (!listing && state != "told-room") quitNow->click();                                // the question
    if (state == "asked-again") {
      // The photo in hand refused and held before the press: one more than asked about.
      writing.clear();
      toSave -= 1;
      refused.push_back("IMG_2.JPG");
      quitNow->click();
    }
    if (state == "finishing" || state == "told" || state == "told-after-all" || landing || ended)
      quitNow->click();  // the answer
    if (state == "told-after-all" || landing || ended) quitNow->click();  // the offer to give up the photo in hand
    if (ended) {
      // The last word, once the window has read that the photo was written: "Quit".
      QTimer::singleShot(500, &window, [quitNow] { quitNow->click(); });
      return;
    }
    std::printf("shown\n");
    std::fflush(stdout);
    // exit, not quit: a quit asks the windows to close first, and this one refuses.
    if (check) QCoreApplication::exit(0);
  });
  QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(0); });
  const int result = app.exec();
  if (ended) {
    // The end's waits, on the GUI thread: what is on screen now stays until they are over.
    std::printf("shown\n");
    std::fflush(stdout);
    if (!check) std::this_thread::sleep_for(std::chrono::seconds(3));
  }
  return result;
}
