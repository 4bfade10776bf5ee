#pragma once
// The thumbnail strip's data source and delegate. Each item keeps a small JPEG of its
// picture, made on the pool at the cell's size in device pixels and capped in bytes, and
// the size from the original's header; pictures are decoded on the pool when an item is
// first painted and at most kStripDecodedMax stay decoded, so a strip of thousands
// neither fills memory nor decodes on the GUI thread. A whole image that is not in the
// strip yet gets its entry at once, in arrival order; its thumbnail is made on the pool,
// side by side with the others', and fills the entry when it comes.
#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "model/object_info_wrapper.h"
#include "viewer/strip/thumbnail_badge.h"
#include "viewer/strip/thumbnail_view_cell.h"

// Pictures kept decoded at once; the oldest are dropped and decoded again when shown.
constexpr size_t kStripDecodedMax = 64;
// Thumbnails whose header claims more pixels than this are refused.
constexpr qint64 kStripThumbnailMaxPixels = 40'000'000;
// The most bytes an item's stored thumbnail may take; the JPEG quality drops until it fits.
constexpr qsizetype kStripThumbnailMaxBytes = 128 * 1024;
// Screens beyond this many device pixels per point get thumbnails made for this many.
constexpr qreal kStripMaxDeviceScale = 4;

class ThumbnailControllerDelegate {
 public:
  virtual ~ThumbnailControllerDelegate() = default;
  virtual void thumbnailSelected(std::shared_ptr<PtpObjectInfoClass> objectInfo) = 0;
  // An entry of an earlier session: its handle may name another photo on the device now.
  virtual void thumbnailSelectedOfEndedSession(std::shared_ptr<PtpObjectInfoClass> objectInfo) {
    thumbnailSelected(std::move(objectInfo));
  }
};

// The rating a RatingUpdatedEvent carries, as the strip matches it to its items.
struct ThumbnailRating {
  PtpObjectInfoStruct object{};
  uint8_t rating = 0;
  bool matchesObject(const PtpObjectInfoStruct* record) const;
};

class MainThumbnailController : public QAbstractListModel {
  Q_OBJECT
 public:
  // Takes over the view as its strip: single selection, this controller as its model and
  // its cells painted by the strip's delegate. Observes the next/previous-image posts.
  explicit MainThumbnailController(QListView* collectionView);
  ~MainThumbnailController() override;

  // Any thread (queued to the GUI thread). Bytes whose header is no image are dropped.
  void addThumnailImage(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info);
  // GUI thread: an object of an earlier session, brought back by "Load Session". It goes
  // after the earlier ones already here and before this session's own. Names and handles
  // start again when a device restarts, so no object of this session is ever matched to
  // an earlier entry: only what a click on the entry itself brings (its own object info).
  void addEarlierThumbnail(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info);
  // GUI thread only; elsewhere nothing happens.
  void deleteThumbnail(const PtpObjectInfoStruct* record);
  // Any thread (queued): selects the object's item, or makes it a thumbnail.
  void selectThumnailForImageData(std::shared_ptr<PtpImageData> imageData);
  bool selectThumbnailNoAction(const PtpObjectInfoClass* info);
  // Any thread (waits for the GUI thread); tells the delegate.
  bool selectThumbnail(const PtpObjectInfoClass* info);
  void selectNextThumbnail();
  void selectPreviousThumbnail();
  void deselectCurrentThumbnail();
  void clearSelection();
  void setRating(const ThumbnailRating& rating);

  // Not retained: the delegate outlives the controller or clears itself.
  void setDelegate(ThumbnailControllerDelegate* delegate) { delegate_ = delegate; }
  ThumbnailControllerDelegate* delegate() const { return delegate_; }

  // A whole image shown in the still pane: its item is selected and turned as the pane
  // turns the picture; or a new item, selected, waits for the thumbnail made from the
  // image, which is stored in the cache and posted by postShareThumbnailDownloaded(). The
  // first thumbnail of its object that arrives fills that item, waiting or failed.
  void ptpObjectDownloaded(std::shared_ptr<PtpImageData> imageData);
  // The thumbnail bytes made for a whole image: its usable embedded preview, else a
  // 240-pixel thumbnail of the image; empty when neither can be made.
  static QByteArray thumbnailForImage(const QByteArray& data, const PtpObjectInfoStruct& record);

  // Clicks, as the view's cell would take them: one click toggles, two ask to open.
  void itemClicked(int row);

  // The strip's state, for the window and for tests.
  int count() const { return static_cast<int>(mThumbnails.size()); }
  int selectedIndex() const { return mSelectedIndex; }
  std::shared_ptr<PtpObjectInfoClass> objectInfoAt(int row) const;
  uint8_t ratingAt(int row) const;
  // The bytes an item keeps, and whether its small thumbnail is still being made.
  QByteArray thumbnailBytesAt(int row) const;
  bool isPreparing(int row) const;
  // An item made for a whole image that still waits for its thumbnail.
  bool isAwaitingThumbnail(int row) const;
  // An item whose picture could not be made or read.
  bool isFailed(int row) const;
  // An item brought back from an earlier session.
  bool isEarlier(int row) const;
  // The orientation a row's picture is shown with.
  uint8_t orientationAt(int row) const;
  // Downloads whose thumbnail is being made.
  size_t downloadsPending() const { return downloads_.size(); }
  // Device pixels per point the thumbnails are made for: the sharpest screen's, or the
  // strip's own when it is sharper.
  qreal deviceScale() const;
  bool isDecoded(int row) const;
  size_t decodedCount() const { return decodedOrder_.size(); }
  QListView* collectionView() const { return mCollectionView; }

  // The cell of a row as it would be painted now; asks for the decode when it is missing.
  void cellForRow(int row, ThumbnailViewCell& cell);

  // QAbstractListModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 signals:
  void collectionItemViewDoubleClick(int row);

 private:
  struct Item {
    uint64_t id = 0;
    QByteArray bytes;  // the small thumbnail, or what arrived while it is being made
    QSize size;        // the original's, from its header
    qreal scale = 1;   // device pixels per point the item is decoded for
    std::shared_ptr<PtpObjectInfoClass> info;
    uint8_t rating = 0;
    QImage decoded;
    uint8_t orientation = 0;  // as the pane turns its whole image; 0: the record's
    bool awaiting = false;    // made for a whole image, its thumbnail not here yet
    bool preparing = false;
    bool decoding = false;
    bool failed = false;
    bool earlier = false;  // brought back from an earlier session
  };
  // A whole image whose thumbnail is being made for the item `itemId`. The worker writes
  // `thumb` and `orientation` before it hops to the GUI thread, which reads them there.
  struct Download {
    std::shared_ptr<PtpObjectInfoClass> info;
    uint64_t itemId = 0;
    QByteArray thumb;
    uint8_t orientation = 1;
  };

  void addOnMain(const QByteArray& data, std::shared_ptr<PtpObjectInfoClass> info, bool earlier);
  // Inserts a new item at row; the selection follows the rows it was on.
  Item& insertItem(int row, std::shared_ptr<PtpObjectInfoClass> info, bool earlier);
  // Whether the item stands for the wanted object, by the caller's rule for handles and
  // names; an earlier item only for its own object info.
  bool itemIs(const Item& item, const PtpObjectInfoClass& wanted,
              bool (*rule)(const PtpObjectInfoStruct&, const PtpObjectInfoStruct&)) const;
  void didSelect(int row);
  void selectRow(int row, bool scrollCentred);
  void requestDecode(Item& item);
  void decodeFinished(uint64_t id, QImage image);
  void prepareFinished(uint64_t id, QByteArray small);
  void downloadFinished(const std::shared_ptr<Download>& download);
  // Turns an item already in the strip as the pane turns its whole image.
  void orientLikeThePane(uint64_t id, const std::shared_ptr<PtpImageData>& imageData);
  void orientationFound(uint64_t id, uint8_t orientation);
  // The item of this session that a thumbnail of the object fills: one still waiting for
  // it (made for its whole image), or one whose picture failed; -1 when none.
  int rowToFillFor(const PtpObjectInfoClass& info) const;
  int rowForId(uint64_t id) const;

  QPointer<QListView> mCollectionView;
  std::vector<Item> mThumbnails;  // ids ascend with the rows
  int mSelectedIndex = -1;
  ThumbnailControllerDelegate* delegate_ = nullptr;
  // The earlier items come first; their ids are all below this session's.
  int earlierCount_ = 0;
  uint64_t nextEarlierId_ = 1;
  uint64_t nextId_ = uint64_t(1) << 62;
  std::deque<uint64_t> decodedOrder_;
  std::vector<std::shared_ptr<Download>> downloads_;
};

// Paints the controller's cells into its view.
class ThumbnailItemDelegate : public QStyledItemDelegate {
 public:
  explicit ThumbnailItemDelegate(MainThumbnailController* controller)
      : QStyledItemDelegate(controller), controller_(controller) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  MainThumbnailController* controller_;
};
