// The device's side of the PTP session operations: DeviceInfo, the session, storages,
// object handles, object infos, thumbnails, deletion and byte ranges.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

#include "ptp/base/filetypes.h"
#include "ptp/base/ptp_codes.h"
#include "tools/devsim/demo_images.h"
#include "tools/devsim/simulator.h"

namespace devsim {

namespace {

// A long-running simulator keeps only the latest commands.
constexpr size_t kMaxRecordedCommands = 100000;
// The result GetThumb gives for a held object whose card file has no usable thumbnail.
constexpr uint16_t kNoThumbnailPresent = 0x2010;

// A held object's format, from its first bytes: what a camera's own file type would say.
uint16_t formatOf(const Bytes& b) {
  // FF D8 opens a JPEG; a TIFF byte-order mark (II or MM) is taken as raw.
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return kFormatJpeg;
  if (b.size() >= 2 && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) return kFormatUndefinedRaw;
  return 0x3000;  // undefined
}

// A u32 count and then each id; an empty list is just a count of 0.
Bytes idList(const std::vector<uint32_t>& ids) {
  Bytes b;
  putU32(b, static_cast<uint32_t>(ids.size()));
  for (uint32_t id : ids) putU32(b, id);
  return b;
}
}  // namespace

// The count includes the terminator and is capped at 255 units, so text longer than 254 characters
// is cut. Each byte is widened to one unit, so "ab" gives a count of 3 followed by the units 'a',
// 'b' and 0.
Bytes makePtpString(const std::string& text) {
  if (text.empty()) return Bytes{0};
  size_t units = std::min<size_t>(text.size() + 1, 255);
  Bytes b{static_cast<uint8_t>(units)};
  for (size_t i = 0; i + 1 < units; ++i) putU16(b, static_cast<uint8_t>(text[i]));
  putU16(b, 0);
  return b;
}

Bytes makeDeviceInfo(const std::string& manufacturer, const std::string& model,
                     const std::vector<uint16_t>& operations) {
  Bytes b;
  putU16(b, 100);         // standard version 1.00
  putU32(b, 6);           // vendor extension id
  putU16(b, 100);         // vendor extension version
  Bytes desc = makePtpString("korvalume.sim: 1.0");
  b.insert(b.end(), desc.begin(), desc.end());
  putU16(b, 0);           // functional mode
  putU32(b, static_cast<uint32_t>(operations.size()));
  for (uint16_t op : operations) putU16(b, op);
  for (int list = 0; list < 4; ++list) putU32(b, 0);  // events, properties, capture and image formats
  // The trailing strings, in order: manufacturer, model, device version and serial number.
  for (const std::string& text : {manufacturer, model, std::string("1.0"), std::string("SIM0001")}) {
    Bytes s = makePtpString(text);
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

// PTP-side state kept under its own mutex, separate from mutex_. It holds the override handlers,
// the busy counts, the datasets, the recorded commands and the session flag.
struct Simulator::PtpState {
  std::mutex mutex;
  std::map<uint16_t, PtpHandler> handlers;
  std::map<uint16_t, int> busy;
  Bytes deviceInfo = makeDeviceInfo("Sim Corporation", "Sim Camera", {});
  std::map<uint32_t, Bytes> storages;
  std::map<uint32_t, Bytes> objectInfos;
  std::map<uint32_t, Bytes> thumbs;
  std::deque<PtpCommand> commands;
  bool sessionOpen = false;
};

// Created on first use under mutex_. Callers then lock only s->mutex, and the shared_ptr keeps the
// state alive while they do.
std::shared_ptr<Simulator::PtpState> Simulator::ptpState() const {
  std::lock_guard lock(mutex_);
  if (!ptp_) ptp_ = std::make_shared<PtpState>();
  return ptp_;
}

// A null handler removes the override, so the built-in answer applies again.
void Simulator::setPtpHandler(uint16_t code, PtpHandler handler) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  if (handler) {
    s->handlers[code] = std::move(handler);
  } else {
    s->handlers.erase(code);
  }
}

void Simulator::setDeviceInfo(Bytes dataset) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->deviceInfo = std::move(dataset);
}

void Simulator::addStorage(uint32_t id, Bytes storageInfo) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->storages[id] = std::move(storageInfo);
}

void Simulator::setObjectInfo(uint32_t handle, Bytes objectInfo) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->objectInfos[handle] = std::move(objectInfo);
}

void Simulator::setThumb(uint32_t handle, Bytes thumbnail) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->thumbs[handle] = std::move(thumbnail);
}

// Each lock is released before the next is taken, so mutex_ and the PTP state's mutex are never
// held together. Card files holding the same bytes stay until removeFile.
void Simulator::removeObject(uint32_t handle) {
  {
    std::lock_guard lock(mutex_);
    objects_.erase(handle);
    extracted_.erase(handle);
  }
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->objectInfos.erase(handle);
  s->thumbs.erase(handle);
}

// The card file is matched by equal contents; when several files match, the last one in name order
// wins. A thumbnail is given only when the file's thumbnail has more than its orientation byte.
// Without a card file, the name for JPEG handle 0x2A is "OBJ_0000002A.JPG". The name is cut to fit
// kObjectNameBytes - 1.
std::optional<Simulator::HeldObject> Simulator::heldObject(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = objects_.find(handle);
  if (it == objects_.end()) return std::nullopt;
  const Bytes& bytes = it->second;
  const std::pair<const std::string, std::pair<Bytes, Bytes>>* file = nullptr;
  for (const auto& f : files_)
    if (f.second.first == bytes) file = &f;
  HeldObject held;
  // The card file's thumbnail without its first byte, which carries the orientation.
  if (file && file->second.second.size() > 1)
    held.thumbnail = Bytes(file->second.second.begin() + 1, file->second.second.end());
  PtpObjectInfoStruct r{};
  r.objectId = handle;
  r.objectFormat = formatOf(bytes);
  // An object over 4 GiB reports UINT32_MAX.
  r.objectCompressedSize = uint32_t(std::min<size_t>(bytes.size(), UINT32_MAX));
  if (held.thumbnail) {
    r.thumbFormat = kFormatJpeg;
    r.thumbCompressedSize = uint32_t(held.thumbnail->size());
  }
  char name[32];
  std::snprintf(name, sizeof name, "OBJ_%08X%s", handle, r.objectFormat == kFormatJpeg ? ".JPG" : "");
  const std::string fileName = file ? file->first : std::string(name);
  const size_t n = std::min(fileName.size(), kObjectNameBytes - 1);
  std::memcpy(r.fileName, fileName.data(), n);
  r.fileNameLength = uint16_t(n);
  held.objectInfo = objectInfoDataset(r);
  return held;
}

void Simulator::setPtpBusyAnswers(uint16_t code, int times) {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  s->busy[code] = times;
}

std::vector<Simulator::PtpCommand> Simulator::ptpCommands() const {
  auto s = ptpState();
  std::lock_guard lock(s->mutex);
  return std::vector<PtpCommand>(s->commands.begin(), s->commands.end());
}

// Reads up to five parameters and a following data container, and records the command. It then
// answers from an override handler, else from a busy count, else from the built-in table. It
// returns false for GetObject and unknown codes so that handlePtp answers them.
bool Simulator::handlePtpOperation(const uint8_t* c, size_t n) {
  PtpCommand cmd;
  cmd.code = getU16(c + 6);
  cmd.transactionId = getU32(c + 8);
  // The header's length is clamped to the bytes received, so a length claiming more than was sent
  // is not read past.
  size_t length = std::min<size_t>(getU32(c), n);
  for (size_t at = 12; at + 4 <= length && cmd.params.size() < 5; at += 4) cmd.params.push_back(getU32(c + at));
  // A data phase travels in the same message, right after the command container.
  if (length >= 12 && n >= length + 12 && getU16(c + length + 4) == 2) {
    size_t dataLength = std::min<size_t>(getU32(c + length), n - length);
    if (dataLength >= 12) cmd.data.assign(c + length + 12, c + length + dataLength);
  }

  // Taken before the PTP state's lock: the objects live under the simulator's own.
  std::optional<HeldObject> held;
  if ((cmd.code == PTP_OC_GetObjectInfo || cmd.code == PTP_OC_CANON_GetObjectInfoEx || cmd.code == PTP_OC_GetThumb) &&
      !cmd.params.empty())
    held = heldObject(cmd.params[0]);

  auto s = ptpState();
  PtpHandler handler;
  PtpReply reply;
  bool answered = true;
  {
    std::lock_guard lock(s->mutex);
    // The oldest command is dropped once 100,000 are held. A command is recorded even when it is
    // answered busy.
    if (s->commands.size() >= kMaxRecordedCommands) s->commands.pop_front();
    s->commands.push_back(cmd);
    auto h = s->handlers.find(cmd.code);
    if (h != s->handlers.end()) handler = h->second;
    auto b = s->busy.find(cmd.code);
    // Busy counts apply only when no override is set; an override handler always runs.
    if (!handler && b != s->busy.end() && b->second > 0) {
      --b->second;
      reply.result = PTP_RC_DeviceBusy;
    } else if (!handler) {
      auto param = [&](size_t i) -> std::optional<uint32_t> {
        if (i < cmd.params.size()) return cmd.params[i];
        return std::nullopt;
      };
      auto lookup = [&](const std::map<uint32_t, Bytes>& m, uint16_t missing) {
        auto p = param(0);
        if (!p) return void(reply.result = PTP_RC_InvalidParameter);
        auto it = m.find(*p);
        if (it == m.end()) return void(reply.result = missing);
        reply.data = it->second;
      };
      auto handles = [&] {
        std::vector<uint32_t> ids;
        for (auto& [h, _] : s->objectInfos) ids.push_back(h);
        return ids;
      };
      switch (cmd.code) {
        case PTP_OC_GetDeviceInfo:
          reply.data = s->deviceInfo;
          break;
        case PTP_OC_OpenSession:
          // A second OpenSession answers SessionAlreadyOpen, and the session stays open.
          reply.result = s->sessionOpen ? PTP_RC_SessionAlreadyOpen : PTP_RC_OK;
          s->sessionOpen = true;
          break;
        case PTP_OC_CloseSession:
          s->sessionOpen = false;
          break;
        case PTP_OC_GetStorageIDs:
        case PTP_OC_CANON_GetStorageIDs: {
          std::vector<uint32_t> ids;
          for (auto& [id, _] : s->storages) ids.push_back(id);
          reply.data = idList(ids);
          break;
        }
        case PTP_OC_GetStorageInfo:
          lookup(s->storages, PTP_RC_InvalidStorageID);
          break;
        case PTP_OC_GetNumObjects:
          // Counts only handles given an ObjectInfo by setObjectInfo; objects held by addObject
          // alone are not counted or listed.
          reply.params.push_back(static_cast<uint32_t>(s->objectInfos.size()));
          break;
        case PTP_OC_GetObjectHandles:
          reply.data = idList(handles());
          break;
        case PTP_OC_GetObjectInfo:
        case PTP_OC_CANON_GetObjectInfoEx:
          lookup(s->objectInfos, PTP_RC_InvalidObjectHandle);
          // With no ObjectInfo set, an object held by addObject answers from heldObject.
          if (reply.result == PTP_RC_InvalidObjectHandle && held) {
            reply.result = PTP_RC_OK;
            reply.data = held->objectInfo;
          }
          break;
        case PTP_OC_GetThumb:
          lookup(s->thumbs, PTP_RC_InvalidObjectHandle);
          if (reply.result == PTP_RC_InvalidObjectHandle && held) {
            reply.result = held->thumbnail ? PTP_RC_OK : kNoThumbnailPresent;
            if (held->thumbnail) reply.data = held->thumbnail;
          }
          break;
        case PTP_OC_DeleteObject: {
          auto p = param(0);
          // Removes the ObjectInfo and thumbnail, but the object's bytes stay in objects_.
          if (!p || !s->objectInfos.erase(*p)) reply.result = PTP_RC_InvalidObjectHandle;
          s->thumbs.erase(p.value_or(0));
          break;
        }
        case PTP_OC_GetPartialObject:
        case PTP_OC_CANON_GetPartialObject:
        case PTP_OC_CANON_GetPartialObjectEx:
          answered = false;  // needs the objects, answered below
          break;
        default:
          answered = false;
          break;
      }
    }
  }
  if (!handler && !answered) {
    if (cmd.code != PTP_OC_GetPartialObject && cmd.code != PTP_OC_CANON_GetPartialObject &&
        cmd.code != PTP_OC_CANON_GetPartialObjectEx) {
      return false;  // GetObject and the unknown: handlePtp answers
    }
    // The parameters are handle, offset and length. An unknown handle answers InvalidObjectHandle,
    // and an offset past the end answers InvalidParameter.
    if (cmd.params.size() < 3) {
      reply.result = PTP_RC_InvalidParameter;
    } else {
      std::optional<Bytes> object;
      {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(cmd.params[0]);
        if (it != objects_.end()) object = it->second;
      }
      std::optional<Bytes> part = object ? range(*object, cmd.params[1], cmd.params[2]) : std::nullopt;
      if (!object) {
        reply.result = PTP_RC_InvalidObjectHandle;
      } else if (!part) {
        reply.result = PTP_RC_InvalidParameter;
      } else {
        reply.data = std::move(part);
      }
    }
  }
  // The handler runs after the PTP state's lock is released, so it may call the setters that take
  // that lock. Its reply replaces the default one.
  if (handler) reply = handler(cmd);
  // A noReply command is still recorded, but nothing is sent.
  if (reply.noReply) return true;

  Bytes response;
  for (uint32_t p : reply.params) putU32(response, p);
  // The data container and its response are sent under one hold of writeMutex_, so they go out
  // adjacent.
  std::lock_guard w(writeMutex_);
  if (reply.data) {
    Bytes data = makeFrame(10, makeContainer(2, cmd.code, cmd.transactionId, *reply.data));
    sendLocked(data.data(), data.size());
  }
  Bytes frame = makeFrame(10, makeContainer(3, reply.result, cmd.transactionId, response));
  sendLocked(frame.data(), frame.size());
  return true;
}

}  // namespace devsim
