// Shows the quit window in one of its states, on whatever display the platform gives (an
// X display with or without a window manager, at QT_SCALE_FACTOR 1 or 2), for review with
// korvalume-screengrab; it stays up until killed or 60 s have passed.
//   question  the question with a photo being written and a refused photo held
//   finishing after "Quit and Lose Them", while the photo in hand is finished
//   told      the photo in hand refused after the answer
//   listing   46 refused photos held
// Usage: korvalume-quit-shot <state>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "app/quit_progress.h"

int main(int argc, char** argv) {
  const std::string state = argc == 2 ? argv[1] : "";
  if (state != "question" && state != "finishing" && state != "told" && state != "listing") {
    std::fprintf(stderr, "usage: korvalume-quit-shot question|finishing|told|listing\n");
    return 2;
  }
  QApplication app(argc, argv);
  AppDelegate::applyDarkAppearance();
  size_t toSave = state == "listing" ? 0 : 3;
  std::vector<std::string> refused;
  for (int i = 1; i <= (state == "listing" ? 46 : 1); ++i) refused.push_back("IMG_" + std::to_string(i) + ".JPG");
  std::string writing = "IMG_2.JPG";
  QuitProgressHooks hooks;
  hooks.toSave = [&] { return toSave; };
  hooks.toLose = [&] { return toSave == 0 ? refused.size() : toSave - 1 + refused.size(); };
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
  hooks.finish = [](size_t) {};
  QuitProgressWindow window(std::move(hooks));
  window.showCentred();
  QPushButton* quitNow = window.findChild<QPushButton*>(QStringLiteral("quitNowButton"));
  if (state != "listing") quitNow->click();                          // the question
  if (state == "finishing" || state == "told") quitNow->click();  // the answer
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  return app.exec();
}
