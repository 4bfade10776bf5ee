// The settings window: what each control shows and writes, Browse, updates from elsewhere,
// who deletes the controller, and how the window looks in the application's dark palette.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include "model/settings_window_controller.h"
#include "model/utilities.h"
#include "platform/defaults_keys.h"
#include "platform/notification_center.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "platform/window_registry.h"
#include "ptp/cache/cache.h"
#include "support/qt_test_support.h"

namespace settingswindowtest {

// Every key the window shows.
const char* const kWindowKeys[] = {kDefaultsSaveFolderPath, kDefaultsQuickRawMode,    kDefaultsCacheSizeGB,
                                   kDefaultsRotateLiveView, kDefaultsElectronicLevel, kDefaultsHighlights,
                                   kDefaultsShadows,        kDefaultsFocusPeaking};

// A switch as the user finds it: by the words on its label.
struct SwitchCase {
  // Defaults key that the switch reads when the window opens and writes when it is clicked.
  const char* key;
  // Matched case-insensitively as a substring of the label, and it has to pick out exactly one
  // check box in the window.
  const char* words;
};
// Pairs each of the six switch keys in kWindowKeys with its label words; the switch test runs
// every entry with false and true stored.
const SwitchCase kSwitches[] = {
    {kDefaultsQuickRawMode, "raw"},      {kDefaultsRotateLiveView, "turn the picture"},
    {kDefaultsElectronicLevel, "level"}, {kDefaultsHighlights, "highlights"},
    {kDefaultsShadows, "shadows"},       {kDefaultsFocusPeaking, "focus peaking"},
};

// Converts a Latin-1 key constant into the QString form that UserDefaults and QSettings take.
QString key(const char* k) { return QString::fromLatin1(k); }

// The one check box whose label holds these words (null when none or several do).
QCheckBox* checkBoxLabelled(QWidget* window, const char* words) {
  // Stays null when no label matches; a second match returns null at once, so ambiguous words fail
  // the caller's ASSERT_NE instead of picking either box.
  QCheckBox* found = nullptr;
  for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
    // A substring match, so "raw" matches any label that holds "Raw" anywhere in its text.
    if (!box->text().contains(QString::fromUtf8(words), Qt::CaseInsensitive)) continue;
    if (found != nullptr) return nullptr;
    found = box;
  }
  return found;
}

// A mouse click on the box itself, where a user aims.
void clickCheckBox(QCheckBox* box) {
  // The option carries the box's own state, font and text, so the style computes the indicator
  // rectangle for this box as it is drawn, and the click lands on its centre.
  QStyleOptionButton option;
  option.initFrom(box);
  option.text = box->text();
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Runs the deferred deletions the event loop would run next.
bool deletedSoon(const QPointer<QObject>& object) {
  // Each poll flushes DeferredDelete events for every receiver (nullptr), which runs pending
  // deleteLater calls; the QPointer goes null once the object is destroyed. The result is false if
  // waitUntil gives up first.
  return kvtest::waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
  });
}

// Installed as the application palette by the look test below; every text role shares one colour.
QPalette darkPalette() {
  QPalette p;
  const QColor text(0xE8, 0xE8, 0xE8);
  p.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x21));
  p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x37));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3C, 0x3C, 0x41));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, QColor(0x1F, 0x6F, 0xD1));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, QColor(0x8C, 0x8C, 0x92));
  p.setColor(QPalette::ToolTipBase, QColor(0x3C, 0x3C, 0x41));
  p.setColor(QPalette::ToolTipText, text);
  return p;
}

// The buffer holds size × scale pixels, and the device pixel ratio lets the widget paint in
// logical coordinates. A 400×300 window at scale 2 gives an 800×600 image, which is why
// twice.size() equals once.size() * 2. Pixels that nothing paints stay transparent and read as
// black.
QImage render(QWidget* window, qreal scale) {
  QImage image(window->size() * scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  window->render(&image);
  return image;
}

// The mean of QColor::lightness (0–255) over every pixel; QColor(QRgb) drops alpha, so unpainted
// transparent pixels count as 0.
double meanLightness(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += QColor(image.pixel(x, y)).lightness();
  return sum / (double(image.width()) * image.height());
}

// Each test gets a fresh temporary folder that holds its settings file and serves as the documents
// directory; TearDown puts back the shared singletons.
class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    previousFile_ = defaults.fileName();
    // Points the process-wide UserDefaults at this test's ini file, after saving the previous file
    // name so TearDown can restore it.
    defaults.useFile(settingsFile());
    // Registered defaults answer when nothing is stored; the tests below rely on them, for example
    // cache size 5 and rotation on.
    ASSERT_TRUE(defaults.registerDefaultsFromBundle());
    Paths::setDocumentsDirectory(dir_.path());
  }
  void TearDown() override {
    // Resets the process-wide folder chooser, cache load and documents directory, which the Browse
    // test changes, so the next test starts from the same state.
    Utilities::setFolderChooser(nullptr);
    cacheLoad(nullptr, nullptr);
    Paths::setDocumentsDirectory(QString());
    UserDefaults::standardUserDefaults().useFile(previousFile_);
  }

  QString settingsFile() const { return dir_.filePath(QStringLiteral("settings.ini")); }
  // What a fresh reader of the settings file sees: a write that is still pending is not there.
  QVariant onDisk(const char* k) const { return QSettings(settingsFile(), QSettings::IniFormat).value(key(k)); }
  // Reads every key the window shows; comparing two maps with == reveals any key that changed
  // besides the expected one.
  static std::map<QString, QVariant> storedValues() {
    std::map<QString, QVariant> values;
    for (const char* k : kWindowKeys) values[key(k)] = UserDefaults::standardUserDefaults().objectForKey(key(k));
    return values;
  }

  // Removed with its contents when the fixture is destroyed, which happens after TearDown has
  // switched UserDefaults back to the previous file.
  QTemporaryDir dir_;
  QString previousFile_;
};

// Escape and Ctrl+W close the settings window, as its close button does; a choice made
// before stays stored.
TEST_F(SettingsWindow, EscapeAndCtrlWCloseIt) {
  // The structured binding's `key` (a Qt::Key) hides the helper key() inside this loop, so the
  // check below converts the name with QString::fromLatin1 directly.
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
                                       std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    // The default createAndShowWindow gives a controller that does not delete itself when closed,
    // so unique_ptr owns it.
    std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
    QWidget* w = controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // Activates the window so shortcuts that act on the active window receive the key.
    w->activateWindow();
    controller->oShadowsCheckBox->click();
    // The choice is read after the click, so the check holds whichever value was stored before.
    const bool chosen = controller->oShadowsCheckBox->isChecked();
    QTest::keyClick(w, key, modifiers);
    EXPECT_FALSE(w->isVisible()) << "the key left the settings window open";
    EXPECT_EQ(UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kDefaultsShadows)), chosen);
  }
}

TEST_F(SettingsWindow, EachSwitchShowsItsStoredValueAndWritesOnlyItsKeyAtOnce) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  for (const SwitchCase& c : kSwitches) {
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 stored %2").arg(key(c.key)).arg(stored).toStdString());
      // Stored before the window is created, so the window shows it as soon as it opens.
      defaults.setBool(stored, key(c.key));
      std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
      QCheckBox* box = checkBoxLabelled(controller->window(), c.words);
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->isVisible());
      EXPECT_EQ(box->isChecked(), stored);

      // Snapshot taken before the click; afterwards only the clicked key's entry is replaced, so
      // any other change makes the maps differ.
      std::map<QString, QVariant> expected = storedValues();
      clickCheckBox(box);
      EXPECT_EQ(box->isChecked(), !stored);
      EXPECT_EQ(defaults.boolForKey(key(c.key)), !stored);
      // onDisk opens a new QSettings on the file, so this passes only if the click's write has
      // already reached the file.
      EXPECT_EQ(onDisk(c.key).toBool(), !stored);
      // Takes whatever object is now stored, so the comparison does not depend on how a bool is
      // represented.
      expected[key(c.key)] = defaults.objectForKey(key(c.key));
      EXPECT_EQ(storedValues(), expected) << "another setting changed too";
    }
  }
}

TEST_F(SettingsWindow, CacheSizeShowsTheStoredSizeWithinBoundsAndWritesWhatIsTyped) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  struct Case {
    QVariant stored;  // invalid: nothing stored, the registered default answers
    int shown;
  };
  // Invalid → the registered default 5; 0 and -3 → the minimum 1; 5000 → the maximum 1000; a
  // non-numeric string → 1.
  const Case cases[] = {{QVariant(), 5}, {42, 42}, {0, 1}, {-3, 1}, {5000, 1000}, {QStringLiteral("lots"), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toString().toStdString());
    // `before` records what the defaults answer after this write, whatever the stored form is, so
    // showing the window must leave it exactly as it was.
    defaults.setObject(c.stored, key(kDefaultsCacheSizeGB));
    const QVariant before = defaults.objectForKey(key(kDefaultsCacheSizeGB));
    std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
    QSpinBox* spin = controller->window()->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), c.shown);
    // Showing a value out of range does not store the corrected one.
    EXPECT_EQ(defaults.objectForKey(key(kDefaultsCacheSizeGB)), before);
  }

  std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
  QSpinBox* spin = controller->window()->findChild<QSpinBox*>();
  ASSERT_NE(spin, nullptr);
  // Ctrl+A selects the spin box text so the typed digits replace it; the value passes through 2
  // and 25 before ending at 250.
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(spin, QStringLiteral("250"));
  EXPECT_EQ(defaults.integerForKey(key(kDefaultsCacheSizeGB)), 250);
  EXPECT_EQ(onDisk(kDefaultsCacheSizeGB).toInt(), 250);
  // One step up: 250 becomes 251, and that value is in the file at once.
  QTest::keyClick(spin, Qt::Key_Up);
  EXPECT_EQ(onDisk(kDefaultsCacheSizeGB).toInt(), 251);
  // Nothing past the top is ever stored, however much is typed.
  QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
  // Digits past the spin box's maximum are rejected as they are typed, so the text stops near the
  // top (999 with a top of 1000), hence the bounds checked below.
  QTest::keyClicks(spin, QStringLiteral("99999"));
  EXPECT_GE(onDisk(kDefaultsCacheSizeGB).toInt(), 999);
  EXPECT_LE(onDisk(kDefaultsCacheSizeGB).toInt(), SettingsWindowController::kMaximumCacheSizeGB);
}

TEST_F(SettingsWindow, BrowseStoresTheChosenFolderAndShowsItWhileACancelChangesNothing) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const QString chosen = dir_.filePath(QStringLiteral("Photos"));
  ASSERT_TRUE(QDir().mkpath(chosen));
  int asked = 0;
  QString answer = chosen;
  // Replaces the folder dialog: counts the calls and returns `answer`, which is captured by
  // reference so later steps can change it; an empty answer acts as a cancel.
  Utilities::setFolderChooser([&] {
    ++asked;
    return answer;
  });
  // Starts with no cache loaded, so cacheIsLoaded becoming true below comes from the Browse
  // choice.
  cacheLoad(nullptr, nullptr);

  std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
  QLineEdit* field = controller->oSaveFolderPathField;
  QPushButton* browse = controller->oButton;
  ASSERT_NE(field, nullptr);
  ASSERT_NE(browse, nullptr);
  EXPECT_TRUE(browse->text().startsWith(QStringLiteral("Browse")));
  EXPECT_TRUE(field->isReadOnly());
  // The fresh settings file stores no folder, so the field is empty and only its placeholder
  // shows.
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(field->placeholderText().isEmpty());

  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  // The stored form is the absolute path; QTemporaryDir paths are already absolute, so here it
  // equals `chosen`.
  const QString stored = QFileInfo(chosen).absoluteFilePath();
  // Kept once the folder is checked.
  EXPECT_TRUE(kvtest::waitUntil([&] { return field->text() == stored; }));
  EXPECT_EQ(defaults.stringForKey(key(kDefaultsSaveFolderPath)), stored);
  EXPECT_EQ(onDisk(kDefaultsSaveFolderPath).toString(), stored);
  EXPECT_EQ(field->text(), stored);
  // The new folder reaches the cache, which loads on the pool.
  ASSERT_TRUE(kvtest::waitUntil([] { return cacheIsLoaded(); }));

  // An empty answer: the chooser is asked again, but the stored folder and the field stay
  // unchanged.
  answer.clear();
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(defaults.stringForKey(key(kDefaultsSaveFolderPath)), stored);
  EXPECT_EQ(field->text(), stored);
}

TEST_F(SettingsWindow, AnOpenWindowFollowsChangesMadeElsewhereWithoutWritingThemBack) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
  QWidget* window = controller->window();
  QCheckBox* highlights = checkBoxLabelled(window, "highlights");
  QCheckBox* rotate = checkBoxLabelled(window, "turn the picture");
  ASSERT_NE(highlights, nullptr);
  ASSERT_NE(rotate, nullptr);
  ASSERT_FALSE(highlights->isChecked());
  // Preconditions from the registered defaults, so each change below flips what the window shows.
  ASSERT_TRUE(rotate->isChecked());  // the registered default

  const QString elsewhere = dir_.filePath(QStringLiteral("Elsewhere"));
  // These writes go straight to UserDefaults; the window learns of them only through the
  // notification posted next.
  defaults.setObject(elsewhere, key(kDefaultsSaveFolderPath));
  defaults.setBool(true, key(kDefaultsHighlights));
  defaults.setBool(false, key(kDefaultsRotateLiveView));
  defaults.setInteger(5000, key(kDefaultsCacheSizeGB));
  const std::map<QString, QVariant> expected = storedValues();
  // After the post, the window shows every stored value, including 5000 shown as the maximum;
  // storedValues still equals `expected`, which shows that refreshing writes nothing back.
  NotificationCenter::defaultCenter().post(QStringLiteral("UserDefaultsUpdated"));
  ASSERT_TRUE(kvtest::waitUntil([&] { return controller->oSaveFolderPathField->text() == elsewhere; }));
  EXPECT_TRUE(highlights->isChecked());
  EXPECT_FALSE(rotate->isChecked());
  EXPECT_EQ(controller->oCacheSizeSpinBox->value(), SettingsWindowController::kMaximumCacheSizeGB);
  EXPECT_EQ(storedValues(), expected);

  // Brought to the front again (the owner's second press): the stored values again.
  defaults.setBool(false, key(kDefaultsHighlights));
  // showWindow rereads the stored values without any notification and brings the window to the
  // front of WindowRegistry.
  controller->showWindow();
  EXPECT_FALSE(highlights->isChecked());
  EXPECT_EQ(WindowRegistry::frontWindow(), window);
}

TEST_F(SettingsWindow, ASelfOwnedControllerGoesWithItsWindowAndAKeptOneStays) {
  // The gear button keeps nothing: closing the window takes controller and window away.
  QPointer<SettingsWindowController> selfOwned =
      SettingsWindowController::createAndShowWindow(SettingsWindowController::WhenClosed::Delete);
  ASSERT_FALSE(selfOwned.isNull());
  QPointer<QWidget> window = selfOwned->window();
  ASSERT_TRUE(window->isVisible());
  EXPECT_TRUE(window->close());  // as the title bar's close button does
  // The controller goes through deferred deletion, and its window is destroyed with it.
  EXPECT_TRUE(deletedSoon(QPointer<QObject>(selfOwned.data())));
  EXPECT_TRUE(window.isNull());

  // A kept controller outlives its window's closing and shows it again on request.
  std::unique_ptr<SettingsWindowController> kept(SettingsWindowController::createAndShowWindow());
  // Lets the code detect a controller that deleted itself, so that unique_ptr never deletes it
  // twice.
  const QPointer<SettingsWindowController> keptAlive(kept.get());
  // Counts windowWillClose; a close must emit it exactly once.
  QSignalSpy closing(kept.get(), &WindowController::windowWillClose);
  EXPECT_TRUE(kept->window()->close());
  // Flushes any deleteLater the close may have posted before aliveness is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (keptAlive.isNull()) {
    (void)kept.release();  // already gone: do not delete it twice
    FAIL() << "a kept controller deleted itself";
  }
  EXPECT_EQ(closing.count(), 1);
  kept->showWindow();
  EXPECT_TRUE(kept->window()->isVisible());

  // An owner that keeps one lets go of it when its window closes, as the header says.
  SettingsWindowController* held = kept.release();
  // held and its context object share a thread, so the lambda runs during close(); `held` is
  // already null when close returns, while the deletion waits for deferred events.
  QObject::connect(held, &WindowController::windowWillClose, held, [&held] {
    held->deleteLater();
    held = nullptr;
  });
  const QPointer<QObject> heldAlive(held);
  EXPECT_TRUE(held->window()->close());
  EXPECT_EQ(held, nullptr);
  EXPECT_TRUE(deletedSoon(heldAlive));
}

TEST_F(SettingsWindow, LooksRightInTheDarkPaletteWithNothingCutAndNoDeadControls) {
  const QPalette previous = QApplication::palette();
  // Application-wide; only EXPECTs follow, so the restore at the end is reached even when checks
  // fail.
  QApplication::setPalette(darkPalette());
  std::unique_ptr<SettingsWindowController> controller(SettingsWindowController::createAndShowWindow());
  QWidget* window = controller->window();
  // Stores a long folder path and shows the window again, so the layout checks below cover a field
  // that holds a long path.
  UserDefaults::standardUserDefaults().setObject(
      QStringLiteral("/home/photographer/Pictures/Korvalume/Weddings/2026-12-11 Smith and Jones/Ceremony"),
      key(kDefaultsSaveFolderPath));
  controller->showWindow();
  // Lets pending layout and show events run before sizes are read.
  QCoreApplication::processEvents();

  EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the size is fixed";
  EXPECT_GE(window->width(), 400);

  // Every control the user can reach is one the program reads.
  QStringList shown;
  // isVisibleTo(window) counts widgets that are visible whenever the window is.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w))
      if (!qobject_cast<QAbstractSpinBox*>(w->parentWidget())) shown << w->objectName();
  }
  shown.sort();
  // Sorted so it compares with the sorted list; a new visible control needs an object name and an
  // entry here.
  QStringList expected{"oButton",
                       "oCacheSizeSpinBox",
                       "oElectronicLevelCheckBox",
                       "oFocusPeakingCheckBox",
                       "oHighlightsCheckBox",
                       "oQuickRawModeCheckBox",
                       "oRotateLiveViewCheckBox",
                       "oSaveFolderPathField",
                       "oShadowsCheckBox"};
  EXPECT_EQ(shown, expected);

  // No text is cut: every label and button has at least the room it asks for, inside the window.
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
    SCOPED_TRACE(
        w->objectName().toStdString() + " " +
        (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text() : qobject_cast<QAbstractButton*>(w)->text())
            .toStdString());
    // Word-wrapped labels may be narrower than their size hint because they wrap, so only the
    // containment check applies to them.
    if (!(qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->wordWrap())) {
      EXPECT_GE(w->width(), w->sizeHint().width());
    }
    // The widget's rectangle, mapped into window coordinates, must lie inside the window.
    EXPECT_TRUE(window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())));
  }

  // Dark like the rest of the application: nothing paints a light background of its own.
  const QImage once = render(window, 1);
  const QImage twice = render(window, 2);
  EXPECT_EQ(twice.size(), once.size() * 2);
  // Lightness runs from 0 to 255, so a mean under 90 means dark pixels dominate.
  EXPECT_LT(meanLightness(once), 90.0);
  const QString snapshots = qEnvironmentVariable("KV_SNAPSHOT_DIR");
  // Only when KV_SNAPSHOT_DIR is set are both renderings saved as PNGs there; the folder is
  // created if needed.
  if (!snapshots.isEmpty()) {
    QDir().mkpath(snapshots);
    once.save(snapshots + QStringLiteral("/settings-window.png"));
    twice.save(snapshots + QStringLiteral("/settings-window@2x.png"));
  }
  // The window is destroyed before the previous application palette is put back.
  controller.reset();
  QApplication::setPalette(previous);
}

}  // namespace settingswindowtest
