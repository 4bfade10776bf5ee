// Object predicates, device information actions and view geometry.
#include <QWidget>
#include <atomic>

#include "model/command_runner.h"
#include "model/connection_status.h"
#include "model/utilities.h"
#include "platform/bundle.h"
#include "platform/defaults_keys.h"
#include "platform/dispatch.h"
#include "platform/geometry.h"
#include "platform/user_defaults.h"
#include "ptp/base/byte_reader.h"
#include "ptp/base/camera_vendor.h"
#include "ptp/base/filetypes.h"
#include "ptp/camera/cam_interface.h"
#include "ptp/link/commands.h"
#include "ui/widgets/alert/kl_alert.h"

namespace {

// Cached firmware version, zero until refreshFirmwareVersion succeeds; it is atomic because
// readers and the refresh may run on different threads.
std::atomic<uint8_t> gFirmwareVersion{0};

constexpr uint32_t kConnected = ConnectionStatusConnected;

QString tr(const char* key) { return Bundle::localizedString(QString::fromLatin1(key)); }

}  // namespace

// The device's format code decides only when both the object id and the format are nonzero;
// otherwise the file name's extension decides.
bool Utilities::isObjectRaw(const PtpObjectInfoStruct* r) {
  if (!r) return false;
  if (r->objectId != 0 && r->objectFormat != 0) return fileFormatIsRaw(r->objectFormat);
  return fileNameIsRaw(objectInfoFileName(*r).c_str());
}

bool Utilities::isObjectJpg(const PtpObjectInfoStruct* r) {
  if (!r) return false;
  if (r->objectId != 0 && r->objectFormat != 0) return fileFormatIsJpegOrTiff(r->objectFormat);
  return fileNameIsJpeg(objectInfoFileName(*r).c_str());
}

// Names are capped at 255 characters, must be equally long, and must agree in everything except
// their last three characters. For example, "DSC_0001.NEF" and "DSC_0001.JPG" compare their first
// 9 characters and match. Names shorter than three characters never match.
bool Utilities::isRawMatch(const PtpObjectInfoStruct& raw, const PtpObjectInfoStruct& jpg) {
  if (!fileFormatIsRaw(raw.objectFormat) || !fileFormatIsJpegOrTiff(jpg.objectFormat)) return false;
  const std::string a = objectInfoFileName(raw).substr(0, 255), b = objectInfoFileName(jpg).substr(0, 255);
  if (a.size() != b.size() || a.size() < 3) return false;
  return a.compare(0, a.size() - 3, b, 0, b.size() - 3) == 0;
}

// Only inputs 3, 6 and 8 map to a nonzero result (for example, 6 gives 3); every other value,
// including 0, gives 0.
int Utilities::orientationToUIImageOrientation(uint8_t o) {
  switch (o) {
    case 3: return 1;
    case 6: return 3;
    case 8: return 2;
    default: return 0;
  }
}

uint8_t Utilities::firmwareVersion() { return gFirmwareVersion.load(); }

// A value of zero means the version has not been read, so no update is reported. Only versions 1
// through 23 report one.
bool Utilities::isFirmwareUpdateAvailable() {
  const uint8_t v = gFirmwareVersion.load();
  return v > 0 && v < 24;
}

PtpResponseCode Utilities::refreshFirmwareVersion() {
  uint8_t v = 0;
  const PtpResponseCode rc = devGetFirmwareVersion(&v);
  if (rc == PTP_RC_OK) gFirmwareVersion = v;
  return rc;
}

// Reads 16-bit fields at fixed offsets in the 44-byte record, and a field that cannot be read
// counts as 0. Current is reinterpreted as signed, so 0xFFF6 shows as -10 mA. The field at offset
// 36 is divided by ten, so 2981 shows as 298 K.
QString Utilities::batteryInfoText(const uint8_t* record) {
  ByteReader r(std::span<const uint8_t>(record, 44));
  auto u = [&](size_t at) { return static_cast<int>(r.u16(at).value_or(0)); };
  const int current = static_cast<int16_t>(r.u16(20).value_or(0));
  return QString::asprintf(
      "Voltage: %d mV\nNominal Total Capacity: %d mAh\nTotal Capacity: %d mAh\nRemaining Capacity: %d mAh\n"
      "Current: %d mA\nRemaining Time: %d mins\nRemaining Percentage: %d %%\nTemperature: %d K",
      u(8), u(14), u(18), u(16), current, u(22), u(32), u(36) / 10);
}

void Utilities::showBatteryInfo() {
  // The buffer is shared between the step and the completion, so it outlives this call until the
  // result is shown.
  auto record = std::make_shared<std::array<uint8_t, 44>>();
  CommandBlock step(
      [record]() -> int32_t {
        // Connection is checked when the step runs, not when it is queued. A disconnect gives
        // ERROR_CANCELLED, which the completion turns into a warning.
        if (currentConnectionStatus() != kConnected) return ERROR_CANCELLED;
        return devGetBatteryInfo(record->data());
      },
      tr("BatteryInfo"));
  Command::runCommands({step}, [record](int32_t rc) {
    if (rc == PTP_RC_OK) showInfoMessage(batteryInfoText(record->data()), tr("BatteryInfoTitle"));
    else if (rc == ERROR_CANCELLED) showWarningMessage(QStringLiteral("Must be connected to get battery info."));
    else showErrorMessage(tr("BatteryInfoFail"), static_cast<uint16_t>(rc));
  });
}

void Utilities::formatKorvalumeSdCard() {
  if (currentConnectionStatus() != kConnected) {
    showErrorMessage(QStringLiteral("Please ensure you are connected before formatting."));
    return;
  }
  CommandBlock step(
      []() -> int32_t {
        bool confirmed = false;
        // The alert is built and shown on the GUI thread, while this step waits for that block to
        // finish.
        Dispatch::mainSync([&] {
          auto alert = KL_Alert::klAlertWithStyle(AlertStyleNote);
          alert->setTitleText(QStringLiteral("Format?"));
          alert->setInformationText(QStringLiteral(
              "Do you want to format the SD card in the Korvalume? This will DELETE all files on the Korvalume SD Card."));
          alert->setOkButtonText(QStringLiteral("Format"), [&confirmed] { confirmed = true; });
          alert->setCancelButtonText(QStringLiteral("Cancel"), nullptr);
          alert->setOkDestroys(true);
          alert->show();
        });
        if (!confirmed) return ERROR_CANCELLED;
        return devFormatSdCard();
      },
      tr("FormatKorvalumeSdCard"));
  Command::runCommands({step}, [](int32_t rc) {
    // A declined format ends silently, with no message.
    if (rc == ERROR_CANCELLED) return;
    if (rc == PTP_RC_OK) showInfoMessage(tr("FormatKlSdCardCompleteMsg"), tr("FormatKlSdCardCompleteTitle"));
    else showErrorMessage(tr("FormatKlSdCardError"), static_cast<uint16_t>(rc));
  });
}

PtpResponseCode Utilities::doSetConnectionHostMode(bool on, bool refreshProperties) {
  // Only the two vendors checked here are supported; every other camera gets
  // ERROR_CAMERA_NOT_SUPPORTED without contacting the device.
  if (!camIsNikon() && !camIsFujifilm()) return ERROR_CAMERA_NOT_SUPPORTED;
  const PtpResponseCode rc = camSetHostMode(on ? 1 : 0, refreshProperties ? 1 : 0);
  // The preference is stored only after the camera accepts the change.
  if (rc == PTP_RC_OK) UserDefaults::standardUserDefaults().setBool(on, kDefaultsHostMode);
  return rc;
}

QRectF Utilities::rectThatFitsImageSize(QSizeF image, QSizeF bounds) { return Geometry::aspectFitRect(image, bounds); }

// A null view gives empty bounds and no offset. Otherwise the fitted rect is moved by the view's
// position, which places it in the parent's coordinates.
QRectF Utilities::rectThatFitsImageSize(QSizeF image, const QWidget* view) {
  const QSizeF bounds = view ? QSizeF(view->size()) : QSizeF();
  QRectF r = rectThatFitsImageSize(image, bounds);
  if (view) r.translate(view->pos());
  return r;
}

QRectF Utilities::calculateClientRectOfImage(QSizeF image, const QWidget* view) {
  if (image.width() == 0) return {};
  return rectThatFitsImageSize(image, view);
}

// The result is a fraction of the fitted rect. For example, rect (10,20,200,100) and point
// (110,70) give (0.5,0.5). A point outside the rect, or an empty rect, gives (-1,-1).
QPointF Utilities::convertPointToImageCoordinates(QPointF p, QSizeF image, const QWidget* view) {
  const QRectF r = calculateClientRectOfImage(image, view);
  if (r.width() <= 0 || r.height() <= 0 || !r.contains(p)) return {-1, -1};
  return {(p.x() - r.x()) / r.width(), (p.y() - r.y()) / r.height()};
}

// Only scales, ignoring both rects' origins: (50,20) from 100×40 to 200×80 gives (100,40). A
// zero-sized source gives (0,0).
QPointF Utilities::convertPoint(QPointF p, QRectF from, QRectF to) {
  if (from.width() == 0 || from.height() == 0) return {};
  return {p.x() * to.width() / from.width(), p.y() * to.height() / from.height()};
}
