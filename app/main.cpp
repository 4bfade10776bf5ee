// korvalume-viewer: the entry point. The application object, the command line, then the
// delegate's launch; the main loop does the rest.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <clocale>
#include <cstdio>

#include "app/app_delegate.h"
#include "app/single_instance.h"
#include "platform/log.h"

#ifndef KV_VERSION
#define KV_VERSION "0.0.0"
#endif

namespace {

// The command line, read before the application object: --help and --version answer even
// where no display can be opened.
void readCommandLine(int argc, char** argv) {
  QCoreApplication cli(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows what a Korvalume shares: new shots, whole images and live view from the camera it sits on.\n"
      "Join the Korvalume's Wi-Fi network, then press Connect.\n\n"
      "Environment:\n"
      "  KORVALUME_DEVICE=host:port[:generation]  connect to this address instead of finding\n"
      "                                          the device (development aid; generation 1 or 2,\n"
      "                                          2 when left out)\n\n"
      "Exit status: 3 when another viewer already runs on the same cache folder (this one\n"
      "then ends without touching its files)."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  // Options this parser does not know are the window system's (-platform, -style ...): the
  // application object takes them.
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) parser.showHelp(0);
  if (parser.isSet(version)) parser.showVersion();
}

}  // namespace

int main(int argc, char** argv) {
  // First: what the libraries say, Qt while it starts (a runtime folder, a plugin) among
  // them, are library lines of our log.
  Log::install();
  QCoreApplication::setOrganizationName(QStringLiteral("Korvalume"));
  QCoreApplication::setApplicationName(QStringLiteral("korvalume-viewer"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));
  readCommandLine(argc, argv);

  QApplication::setApplicationDisplayName(QStringLiteral("Korvalume Viewer"));
  QApplication::setDesktopFileName(QStringLiteral("korvalume-viewer"));
  QApplication app(argc, argv);
  // Qt takes the user's locale for the C library too; numbers read and written by the
  // libraries below must not follow it.
  std::setlocale(LC_NUMERIC, "C");
  // Before anything touches the cache or save folder: one viewer on them at a time.
  if (!claimSingleInstance()) return kExitAlreadyRunning;
  AppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  return QApplication::exec();
}
