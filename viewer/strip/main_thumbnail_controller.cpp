/*
 * Serves the thumbnail strip as a list model for a one-row QListView: one Item per object, with an
 * earlier session's entries in a block before this session's. Thumbnail bytes come through
 * addThumnailImage or addEarlierThumbnail, kept as given or reduced on the pool to a small JPEG,
 * and through ptpObjectDownloaded, which adds a waiting selected item and makes, caches and shares
 * its thumbnail from the whole image. Painting a row starts its decode, and only the latest
 * kStripDecodedMax decodes stay. Pool results return to the GUI thread keyed by item id and are
 * dropped once the controller or item is gone.
 */
#include "viewer/strip/main_thumbnail_controller.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "model/utilities.h"
#include "platform/dispatch.h"
#include "platform/gui_thread.h"
#include "platform/notification_center.h"
#include "ptp/base/filetypes.h"
#include "ptp/cache/cache.h"
#include "share/share_events.h"
#include "viewer/strip/thumbnail_matching.h"
#include "viewer/strip/whole_image_thumbnail.h"

namespace {

// A default Header has an invalid size, which is how readHeader reports failure to addOnMain.
struct Header {
  QSize size;
  QByteArray format;
};

// The header's size and format, without decoding; invalid when the bytes are no readable
// image or claim more pixels than the strip takes.
Header readHeader(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  if (!reader.canRead()) return {};
  const QSize size = reader.size();
  // The product is taken in 64 bits so that a header claiming, say, 70000x70000 pixels cannot
  // overflow int before the comparison.
  if (!size.isValid() || size.isEmpty() ||
      static_cast<qint64>(size.width()) * size.height() > kStripThumbnailMaxPixels)
    return {};
  return {size, reader.format()};
}

// Decodes scaled to fit; JPEG decoders scale while decoding, so a large picture costs a
// fraction of its full decode.
QImage decodeScaled(const QByteArray& bytes, QSize fit) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || static_cast<qint64>(size.width()) * size.height() > kStripThumbnailMaxPixels) return {};
  // Only shrinking happens: a picture already inside fit is read at its own size. Example:
  // 6000x4000 into 150x120 gives 150x100; expandedTo keeps an extreme panorama from scaling to a
  // zero side.
  if (size.width() > fit.width() || size.height() > fit.height())
    reader.setScaledSize(size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  return reader.read();
}

// The picture's area of a cell in device pixels.
QSize devicePictureSize(qreal scale) {
  // Worked example: were the cell 110x90 points, the picture area is 100x80 points, and at scale
  // 1.5 that becomes 150x120 device pixels, each side rounded up.
  const QSize points = ThumbnailViewCell::cellSize() - QSize(10, 10);
  return {static_cast<int>(std::ceil(points.width() * scale)), static_cast<int>(std::ceil(points.height() * scale))};
}

// What an item keeps: the picture at most `fit` large as a JPEG of at most
// kStripThumbnailMaxBytes; empty when the bytes do not decode.
QByteArray smallThumbnail(const QByteArray& bytes, QSize fit) {
  const QImage image = decodeScaled(bytes, fit);
  if (image.isNull()) return {};
  // Quality steps down until the encoded JPEG fits kStripThumbnailMaxBytes and the first that fits
  // is returned; a write failure or no fitting quality yields empty, which prepareFinished turns
  // into a failed item.
  for (int quality : {85, 70, 50, 30, 10}) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    if (out.size() <= kStripThumbnailMaxBytes) return out;
  }
  return {};
}

}  // namespace

// A null record matches nothing.
bool ThumbnailRating::matchesObject(const PtpObjectInfoStruct* record) const {
  return record && thumbnailMatchesByWanted(*record, object);
}

// The view lays the items out in one unwrapped row with its own selection off; the selection is
// mSelectedIndex, drawn through each cell's selected flag.
MainThumbnailController::MainThumbnailController(QListView* collectionView) : mCollectionView(collectionView) {
  if (mCollectionView) {
    mCollectionView->setModel(this);
    mCollectionView->setItemDelegate(new ThumbnailItemDelegate(this));
    mCollectionView->setViewMode(QListView::IconMode);
    mCollectionView->setFlow(QListView::LeftToRight);
    mCollectionView->setWrapping(false);
    mCollectionView->setUniformItemSizes(true);
    mCollectionView->setSelectionMode(QAbstractItemView::NoSelection);
    mCollectionView->setMovement(QListView::Static);
    mCollectionView->setMouseTracking(false);
    connect(mCollectionView, &QListView::clicked, this, [this](const QModelIndex& index) { itemClicked(index.row()); });
    // Double clicks are passed on as the row, without changing the selection.
    connect(mCollectionView, &QListView::doubleClicked, this,
            [this](const QModelIndex& index) { emit collectionItemViewDoubleClick(index.row()); });
  }
  // Next and previous notifications move the selection; the destructor removes these observers by
  // this controller's address.
  observeShowNextImage(this, [this] { selectNextThumbnail(); });
  observeShowPreviousImage(this, [this] { selectPreviousThumbnail(); });
}

MainThumbnailController::~MainThumbnailController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The view may outlive its controller: it must not paint through a delegate that is gone.
  if (mCollectionView) {
    mCollectionView->setItemDelegate(nullptr);
    mCollectionView->setModel(nullptr);
  }
}

void MainThumbnailController::addThumnailImage(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info) {
  // Off the GUI thread the call returns at once; the add runs later on the GUI thread and is
  // dropped if the controller is gone by then.
  if (!Dispatch::isMainThread()) {
    QPointer<MainThumbnailController> self(this);
    Dispatch::main([self, data, info] {
      if (self) self->addOnMain(data, info, false);
    });
    return;
  }
  addOnMain(data, std::move(info), false);
}

void MainThumbnailController::addEarlierThumbnail(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info) {
  // Earlier entries are added only on the GUI thread and never fill a waiting item.
  KV_ASSERT_GUI_THREAD();
  addOnMain(data, std::move(info), true);
}

MainThumbnailController::Item& MainThumbnailController::insertItem(int row, std::shared_ptr<PtpObjectInfoClass> info,
                                                                   bool earlier) {
  // The vector and the selection change between beginInsertRows and endInsertRows so attached
  // views see a consistent model. Earlier items draw ids from their own counter; the returned
  // reference is only good until the next insertion into mThumbnails.
  beginInsertRows(QModelIndex(), row, row);
  Item item;
  item.id = earlier ? nextEarlierId_++ : nextId_++;
  item.info = std::move(info);
  item.earlier = earlier;
  item.scale = deviceScale();
  mThumbnails.insert(mThumbnails.begin() + row, std::move(item));
  if (earlier) ++earlierCount_;
  // The selection is a row number, so it moves down with its item when a row goes in at or above
  // it; -1 stays -1.
  if (mSelectedIndex >= row) ++mSelectedIndex;
  endInsertRows();
  return mThumbnails[row];
}

void MainThumbnailController::addOnMain(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info,
                                        bool earlier) {
  // Empty bytes, no object, or bytes without a readable header of an acceptable size are dropped
  // without creating an item.
  if (data.isEmpty() || !info) return;
  const Header header = readHeader(data);
  if (!header.size.isValid()) return;
  // The item made for the object's whole image takes its thumbnail, waiting or failed.
  int row = earlier ? -1 : rowToFillFor(*info);
  const bool fill = row >= 0;
  if (!fill) {
    // A new item goes to the end of its block: an earlier entry after the last earlier one, a
    // session item at the very end.
    row = earlier ? earlierCount_ : count();
    insertItem(row, std::move(info), earlier);
  }
  Item& item = mThumbnails[row];
  // Filling resets the item's state and forgets any decode of its previous picture, including its
  // place in the decode order.
  item.awaiting = false;
  item.failed = false;
  item.decoded = QImage();
  std::erase(decodedOrder_, item.id);
  item.bytes = data;
  item.size = header.size;
  item.scale = deviceScale();
  const QSize fit = devicePictureSize(item.scale);
  // A JPEG already no larger than the cell and the cap is kept as it came.
  item.preparing = header.format != "jpeg" || header.size.width() > fit.width() ||
                   header.size.height() > fit.height() || data.size() > kStripThumbnailMaxBytes;
  // Until prepareFinished the item holds the bytes as they came.
  if (item.preparing) {
    QPointer<MainThumbnailController> self(this);
    Dispatch::global([self, id = item.id, data, fit] {
      if (Dispatch::ending()) return;  // for a window that is going
      QByteArray small = smallThumbnail(data, fit);
      Dispatch::main([self, id, small = std::move(small)]() mutable {
        if (self) self->prepareFinished(id, std::move(small));
      });
    });
  }
  // A filled row changed in place and needs a repaint; a new one was already announced by
  // endInsertRows.
  if (fill) {
    emit dataChanged(index(row), index(row));
  } else if (mCollectionView && !earlier) {
    // An earlier entry does not take the view away from this session's shots.
    mCollectionView->scrollTo(index(row), QAbstractItemView::EnsureVisible);
  }
}

bool MainThumbnailController::itemIs(const Item& item, const PtpObjectInfoClass& wanted,
                                     bool (*rule)(const PtpObjectInfoStruct&, const PtpObjectInfoStruct&)) const {
  // An earlier entry is identified by the very PtpObjectInfoClass it was added with; a session
  // item by the given matching rule on the device records.
  if (item.earlier) return item.info.get() == &wanted;
  return rule(*item.info->origObjectInfo(), *wanted.origObjectInfo());
}

int MainThumbnailController::rowToFillFor(const PtpObjectInfoClass& info) const {
  // Only this session's items that await, or failed to get, their picture can take a later
  // thumbnail; starting at earlierCount_ skips earlier entries.
  for (int row = earlierCount_; row < count(); ++row) {
    const Item& item = mThumbnails[row];
    if ((item.awaiting || item.failed) && itemIs(item, info, &thumbnailMatchesByItem)) return row;
  }
  return -1;
}

void MainThumbnailController::prepareFinished(uint64_t id, QByteArray small) {
  // Looked up by id, since rows may have shifted or the item been deleted while the pool worked; a
  // missing item drops the result.
  const int row = rowForId(id);
  if (row < 0) return;
  Item& item = mThumbnails[row];
  item.preparing = false;
  // What arrived goes either way: an item never keeps more than its small thumbnail.
  item.bytes = std::move(small);
  // An empty result marks the item failed and repaints it; a non-empty one replaces the bytes
  // without a repaint.
  if (item.bytes.isEmpty()) {
    item.failed = true;
    item.decoded = QImage();
    std::erase(decodedOrder_, id);
    emit dataChanged(index(row), index(row));
  }
}

qreal MainThumbnailController::deviceScale() const {
  const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // The larger of the application's and the view's ratio, kept between 1 and kStripMaxDeviceScale.
  qreal scale = app ? app->devicePixelRatio() : 1.0;
  if (mCollectionView) scale = std::max(scale, mCollectionView->devicePixelRatioF());
  return std::clamp<qreal>(scale, 1, kStripMaxDeviceScale);
}

void MainThumbnailController::deleteThumbnail(const PtpObjectInfoStruct* record) {
  // Off the GUI thread the call does nothing. Only the first matching item is removed.
  if (!record || !Dispatch::isMainThread()) return;
  for (int row = 0; row < count(); ++row) {
    const Item& item = mThumbnails[row];
    // Earlier entries match by record address, session items by thumbnailMatchesForDelete.
    if (item.earlier ? item.info->origObjectInfo() != record
                     : !thumbnailMatchesForDelete(*item.info->origObjectInfo(), *record))
      continue;
    beginRemoveRows(QModelIndex(), row, row);
    std::erase(decodedOrder_, item.id);
    if (item.earlier) --earlierCount_;
    mThumbnails.erase(mThumbnails.begin() + row);
    endRemoveRows();
    // The controller's selection names a row number: it is cleared when that row went, and
    // follows its item when an earlier one went.
    if (mSelectedIndex == row) mSelectedIndex = -1;
    else if (mSelectedIndex > row) --mSelectedIndex;
    return;
  }
}

void MainThumbnailController::selectThumnailForImageData(std::shared_ptr<PtpImageData> imageData) {
  if (!imageData) return;
  // Off the GUI thread this hops asynchronously and returns at once.
  if (!Dispatch::isMainThread()) {
    QPointer<MainThumbnailController> self(this);
    Dispatch::main([self, imageData] {
      if (self) self->ptpObjectDownloaded(imageData);
    });
    return;
  }
  ptpObjectDownloaded(std::move(imageData));
}

bool MainThumbnailController::selectThumbnailNoAction(const PtpObjectInfoClass* info) {
  // Selects and centres the first item matching by thumbnailMatchesByItem without telling the
  // delegate, so nothing is opened.
  if (!info || mThumbnails.empty()) return false;
  for (int row = 0; row < count(); ++row) {
    if (!itemIs(mThumbnails[row], *info, &thumbnailMatchesByItem)) continue;
    selectRow(row, true);
    return true;
  }
  return false;
}

bool MainThumbnailController::selectThumbnail(const PtpObjectInfoClass* info) {
  if (!Dispatch::isMainThread()) {
    // The caller blocks in mainSync until the GUI thread has run the search, which is why result
    // can be captured by reference.
    bool result = false;
    Dispatch::mainSync([&] { result = selectThumbnail(info); });
    return result;
  }
  if (!info) return false;
  for (int row = 0; row < count(); ++row) {
    // Matched by thumbnailMatchesByWanted, unlike selectThumbnailNoAction; didSelect tells the
    // delegate.
    if (!itemIs(mThumbnails[row], *info, &thumbnailMatchesByWanted)) continue;
    if (mCollectionView) mCollectionView->scrollTo(index(row));
    didSelect(row);
    return true;
  }
  return false;
}

void MainThumbnailController::selectNextThumbnail() {
  // Nothing moves while the strip is hidden or nothing is selected; at the last row the selection
  // stays.
  if (!mCollectionView || !mCollectionView->isVisible() || mSelectedIndex < 0) return;
  if (mSelectedIndex < count() - 1) {
    const int row = mSelectedIndex + 1;
    mCollectionView->scrollTo(index(row));
    didSelect(row);
  }
}

void MainThumbnailController::selectPreviousThumbnail() {
  if (!mCollectionView || !mCollectionView->isVisible() || mSelectedIndex < 0) return;
  // At the first row the selection stays.
  if (mSelectedIndex >= 1) {
    const int row = mSelectedIndex - 1;
    mCollectionView->scrollTo(index(row));
    didSelect(row);
  }
}

void MainThumbnailController::deselectCurrentThumbnail() {
  if (mSelectedIndex < 0) return;
  const int row = mSelectedIndex;
  // The index is cleared before the repaint so the cell draws unselected; a row past the end is
  // not repainted.
  mSelectedIndex = -1;
  if (row < count()) emit dataChanged(index(row), index(row));
}

void MainThumbnailController::clearSelection() { deselectCurrentThumbnail(); }

void MainThumbnailController::setRating(const ThumbnailRating& rating) {
  // The device rates its own objects: never one of an earlier session's entries.
  for (int row = earlierCount_; row < count(); ++row) {
    // Only the first matching item takes the rating.
    if (!rating.matchesObject(mThumbnails[row].info->origObjectInfo())) continue;
    mThumbnails[row].rating = rating.rating;
    emit dataChanged(index(row), index(row));
    return;
  }
}

void MainThumbnailController::itemClicked(int row) {
  if (row < 0 || row >= count()) return;
  // A click on the selected item deselects it and downloads nothing.
  if (row == mSelectedIndex) {
    deselectCurrentThumbnail();
    return;
  }
  didSelect(row);
}

void MainThumbnailController::selectRow(int row, bool scrollCentred) {
  // Both the previously selected row and the new one are repainted; the previous is checked
  // against count since it may no longer exist.
  const int previous = mSelectedIndex;
  mSelectedIndex = row;
  if (previous >= 0 && previous < count()) emit dataChanged(index(previous), index(previous));
  emit dataChanged(index(row), index(row));
  if (mCollectionView)
    mCollectionView->scrollTo(index(row), scrollCentred ? QAbstractItemView::PositionAtCenter
                                                        : QAbstractItemView::EnsureVisible);
}

void MainThumbnailController::didSelect(int row) {
  // The row is selected even with no delegate or an out-of-range row; only the delegate call is
  // skipped.
  selectRow(row, false);
  if (!delegate_ || row < 0 || row >= count()) return;
  // An earlier entry opens its own photo from the cache, or from the device only when what
  // it sends is that photo; the window says so when it cannot be had.
  if (mThumbnails[row].earlier)
    delegate_->thumbnailSelectedOfEndedSession(mThumbnails[row].info);
  else
    delegate_->thumbnailSelected(mThumbnails[row].info);
}

QByteArray MainThumbnailController::thumbnailForImage(const QByteArray& data, const PtpObjectInfoStruct& record) {
  // Made from the whole image's bytes; empty when no thumbnail could be made.
  return makeWholeImageThumbnail(data, record).bytes;
}

void MainThumbnailController::ptpObjectDownloaded(std::shared_ptr<PtpImageData> imageData) {
  if (!imageData || !imageData->getObjectInfo()) return;
  // The previous selection goes first; selectThumbnailNoAction or selectRow below sets the new
  // one.
  deselectCurrentThumbnail();
  const auto info = imageData->getObjectInfo();
  if (selectThumbnailNoAction(info.get())) {
    // selectThumbnailNoAction has just set mSelectedIndex to the matched row; that row is
    // re-oriented from the downloaded image on the pool.
    orientLikeThePane(mThumbnails[mSelectedIndex].id, imageData);
    return;
  }
  // Its item now, in arrival order and selected, as the pane shows it; the picture follows.
  const int row = count();
  // The awaiting flag lets rowToFillFor give this item the thumbnail that addThumnailImage may
  // bring later.
  insertItem(row, info, false).awaiting = true;
  selectRow(row, true);

  // The Download is shared by the pool task, which fills thumb and orientation, and by downloads_,
  // which holds it until downloadFinished.
  auto download = std::make_shared<Download>();
  download->info = info;
  download->itemId = mThumbnails[row].id;
  downloads_.push_back(download);
  // Each on its own short task: a burst's thumbnails are made side by side, and each goes
  // out as soon as it is made.
  QPointer<MainThumbnailController> self(this);
  // Made and stored also when the application's end has begun: the next Load Session shows
  // it, also for a photo the quit gave up. The end waits for it; its wait for the display
  // ends with the end's beginning.
  Dispatch::global([self, download, imageData] {
    runWholeImageThumbnailTaskHook();
    const PtpObjectInfoStruct& record = *download->info->origObjectInfo();
    WholeImageThumbnail made = makeWholeImageThumbnail(imageData->getImageData(), record);
    if (!made.bytes.isEmpty()) {
      // The cached record learns the orientation its thumbnail is shown with, so that a
      // loaded session turns it as this one does.
      PtpObjectInfoStruct stored = record;
      stored.orientation = made.orientation;
      cacheStoreThumb(stored, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(made.bytes.constData()),
                                                       static_cast<size_t>(made.bytes.size())));
    }
    download->thumb = std::move(made.bytes);
    download->orientation = made.orientation;
    Dispatch::main([self, download] {
      if (self) self->downloadFinished(download);
    });
  });
}

void MainThumbnailController::downloadFinished(const std::shared_ptr<Download>& download) {
  // The download is retired first; even when its item is gone, a made thumbnail is still shared
  // below.
  std::erase(downloads_, download);
  if (const int row = rowForId(download->itemId); row >= 0) {
    Item& item = mThumbnails[row];
    item.orientation = download->orientation;
    // Nothing could be made: the item stays, showing that its picture failed.
    if (download->thumb.isEmpty() && item.awaiting) {
      item.awaiting = false;
      item.failed = true;
    }
    emit dataChanged(index(row), index(row));
  }
  if (download->thumb.isEmpty()) return;
  std::shared_ptr<PtpObjectInfoClass> info = download->info;
  // When the thumbnail's orientation differs from the object's, the shared record is a copy
  // carrying the thumbnail's orientation, so the receiver turns it the way the strip does.
  if (info->orientation() != download->orientation) {
    PtpObjectInfoStruct record = *info->origObjectInfo();
    record.orientation = download->orientation;
    info = PtpObjectInfoClass::init(&record);
  }
  postShareThumbnailDownloaded({PtpImageData::initWithObjectData(download->thumb, info)});
}

void MainThumbnailController::orientLikeThePane(uint64_t id, const std::shared_ptr<PtpImageData>& imageData) {
  QPointer<MainThumbnailController> self(this);
  Dispatch::global([self, id, imageData] {
    if (Dispatch::ending()) return;  // for a window that is going
    const uint8_t orientation = wholeImageOrientation(imageData->getImageData(), *imageData->getObjectInfo()->origObjectInfo());
    Dispatch::main([self, id, orientation] {
      if (self) self->orientationFound(id, orientation);
    });
  });
}

void MainThumbnailController::orientationFound(uint64_t id, uint8_t orientation) {
  const int row = rowForId(id);
  // A removed item or an unchanged orientation needs no repaint.
  if (row < 0 || mThumbnails[row].orientation == orientation) return;
  mThumbnails[row].orientation = orientation;
  emit dataChanged(index(row), index(row));
}

std::shared_ptr<PtpObjectInfoClass> MainThumbnailController::objectInfoAt(int row) const {
  return row >= 0 && row < count() ? mThumbnails[row].info : nullptr;
}

uint8_t MainThumbnailController::ratingAt(int row) const {
  return row >= 0 && row < count() ? mThumbnails[row].rating : 0;
}

QByteArray MainThumbnailController::thumbnailBytesAt(int row) const {
  return row >= 0 && row < count() ? mThumbnails[row].bytes : QByteArray();
}

bool MainThumbnailController::isPreparing(int row) const {
  return row >= 0 && row < count() && mThumbnails[row].preparing;
}

bool MainThumbnailController::isAwaitingThumbnail(int row) const {
  return row >= 0 && row < count() && mThumbnails[row].awaiting;
}

bool MainThumbnailController::isFailed(int row) const { return row >= 0 && row < count() && mThumbnails[row].failed; }

bool MainThumbnailController::isEarlier(int row) const {
  return row >= 0 && row < count() && mThumbnails[row].earlier;
}

uint8_t MainThumbnailController::orientationAt(int row) const {
  if (row < 0 || row >= count()) return 0;
  const Item& item = mThumbnails[row];
  // An item orientation of 0 means none was found, so the object's own is used.
  return item.orientation ? item.orientation : item.info->orientation();
}

bool MainThumbnailController::isDecoded(int row) const {
  return row >= 0 && row < count() && !mThumbnails[row].decoded.isNull();
}

int MainThumbnailController::rowForId(uint64_t id) const {
  // lower_bound needs ids ascending along mThumbnails; an id that is not there gives -1.
  const auto found = std::lower_bound(mThumbnails.begin(), mThumbnails.end(), id,
                                      [](const Item& item, uint64_t wanted) { return item.id < wanted; });
  return found != mThumbnails.end() && found->id == id ? static_cast<int>(found - mThumbnails.begin()) : -1;
}

void MainThumbnailController::requestDecode(Item& item) {
  // At most one decode per item runs at a time, and none for failed, already decoded or byte-less
  // items; cellForRow calls this on every paint.
  if (item.decoding || item.failed || !item.decoded.isNull() || item.bytes.isEmpty()) return;
  item.decoding = true;
  QPointer<MainThumbnailController> self(this);
  const QByteArray bytes = item.bytes;
  const uint64_t id = item.id;
  // The item's recorded scale sets both the decode size and the image's device pixel ratio,
  // matching the cell it was laid out for.
  const qreal scale = item.scale;
  Dispatch::global([self, bytes, id, scale] {
    if (Dispatch::ending()) return;  // for a window that is going
    QImage image = decodeScaled(bytes, devicePictureSize(scale));
    image.setDevicePixelRatio(scale);
    Dispatch::main([self, id, image = std::move(image)]() mutable {
      if (self) self->decodeFinished(id, std::move(image));
    });
  });
}

void MainThumbnailController::decodeFinished(uint64_t id, QImage image) {
  const int row = rowForId(id);
  if (row < 0) return;
  Item& item = mThumbnails[row];
  item.decoding = false;
  // A null image marks the item failed, which stops further decode requests for it.
  if (image.isNull()) {
    item.failed = true;
  } else {
    item.decoded = std::move(image);
    decodedOrder_.push_back(id);
    // At most kStripDecodedMax decoded pictures are kept, the oldest dropped first; an evicted row
    // is not repainted here, and its next paint asks for the decode again.
    while (decodedOrder_.size() > kStripDecodedMax) {
      const int old = rowForId(decodedOrder_.front());
      decodedOrder_.pop_front();
      if (old >= 0) mThumbnails[old].decoded = QImage();
    }
  }
  emit dataChanged(index(row), index(row));
}

void MainThumbnailController::cellForRow(int row, ThumbnailViewCell& cell) {
  if (row < 0 || row >= count()) return;
  Item& item = mThumbnails[row];
  // Painting is what starts a decode, so only rows the view paints get decoded.
  requestDecode(item);
  const PtpObjectInfoStruct& record = *item.info->origObjectInfo();
  cell.thumbnailImage = item.decoded;
  cell.imageSize = item.size;
  cell.decodeFailed = item.failed;
  cell.orientation = orientationAt(row);
  cell.showFilename = true;
  cell.fileName = item.info->fileName();
  cell.badge = thumbnailBadgeFor(record);
  cell.rating = item.rating;
  cell.selected = row == mSelectedIndex;
}

// A flat list: no index has child rows.
int MainThumbnailController::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MainThumbnailController::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  // The file name serves as both the item's text and its tooltip.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return mThumbnails[index.row()].info->fileName();
  return {};
}

void ThumbnailItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  ThumbnailViewCell cell;
  // A fresh cell is filled for every paint; no cell state is kept between paints.
  controller_->cellForRow(index.row(), cell);
  cell.paint(*painter, option.rect);
}

QSize ThumbnailItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Every item has the same size, in keeping with setUniformItemSizes.
  return ThumbnailViewCell::cellSize();
}
