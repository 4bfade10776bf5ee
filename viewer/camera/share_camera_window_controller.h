#pragma once
// The main window of a share session: the still pane with its histogram and shooting data
// above, the thumbnail strip below, and the session list behind the strip. It observes
// the share session through the typed events: what arrives on the session's threads hops
// to the GUI thread in posting order, with the window as context, so nothing on those
// threads waits for the GUI thread or touches a widget. It cuts the link when it closes
// and closes when the link is lost. It owns itself: made by createAndShowWindow, it goes
// once its window has closed.
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>

#include "model/object_info_wrapper.h"
#include "platform/gui_target.h"
#include "platform/window_controller.h"
#include "ui/widgets/hud/mb_progress_hud.h"
#include "viewer/strip/main_thumbnail_controller.h"

class LiveViewFrameSlot;
class SessionList;
class StillImageViewController;

class ShareCameraWindowController : public WindowController, public ThumbnailControllerDelegate {
  Q_OBJECT
 public:
  // GUI thread: a new controller whose window is shown at once.
  static ShareCameraWindowController* createAndShowWindow();
  ~ShareCameraWindowController() override;

  // The pane shows the image (GUI thread).
  void setImage(const QByteArray& data, const PtpObjectInfoStruct* record);
  // Cuts the link and closes the window (any thread: hops to the GUI thread).
  void exit();

  // The session list (its question, "handles.dat").
  void addObjectToSession(const PtpObjectInfoStruct* record);
  void checkSession();
  void loadPreviousSession();
  void clearSession();

  // ThumbnailControllerDelegate: the strip's click downloads the full image.
  void thumbnailSelected(std::shared_ptr<PtpObjectInfoClass> objectInfo) override;
  // An earlier session's entry: the device's bytes must be that photo (else "no longer on the device").
  void thumbnailSelectedOfEndedSession(std::shared_ptr<PtpObjectInfoClass> objectInfo) override;

  MainThumbnailController* thumbnailController() const { return mThumbnailController.get(); }
  StillImageViewController* stillImageViewController() const { return mStillImageViewController.get(); }
  std::shared_ptr<SessionList> sessionList() const { return mSession; }
  MBProgressHUD* waitView() const { return mWaitView; }
  // Wakes queued to the GUI thread for live frames so far.
  uint64_t liveViewWakes() const { return mLiveViewWakes; }
  // Frames the GUI thread never took because a newer one came first.
  uint64_t liveViewFramesReplaced() const;

  // Outlets.
  QPointer<QListView> oCollectionView;
  QPointer<QWidget> oStillImageParentView;

 signals:
  // The user (or the platform for them: the close button, Alt+F4, the end of the
  // application) closed the window, so the session's end that follows is no loss. Sent
  // before the link is cut.
  void closedByUser();

 protected:
  ShareCameraWindowController();
  QWidget* buildWindow() override;
  void windowDidLoad() override;
  bool windowShouldClose() override;

 private:
  void registerObservers();
  // A post of this window's own session, or of none (the GUI thread's own: a click's
  // download, a thumbnail the strip made). The share layer's posts always name theirs.
  bool isOwn(uint64_t session) const { return session == 0 || session == mOwnSession; }
  // The handlers, on the GUI thread.
  void thumbnailArrived(const std::shared_ptr<PtpImageData>& image);
  void imageArrived(const std::shared_ptr<PtpImageData>& image);
  void liveViewFrameArrived();
  void showWaitView();
  void hideWaitView();
  void download(std::shared_ptr<PtpObjectInfoClass> objectInfo, bool ofEndedSession);
  // This device session has shown another photo under the earlier record's handle or name.
  bool sessionNamesAnotherPhoto(const PtpObjectInfoStruct& earlier) const;
  // The strip's selected item is this very one.
  bool isSelected(const std::shared_ptr<PtpObjectInfoClass>& objectInfo) const;

  std::shared_ptr<GuiTarget> mTarget;
  uint64_t mOwnSession = 0;  // the share session current when the window loaded
  std::shared_ptr<SessionList> mSession;
  std::unique_ptr<MainThumbnailController> mThumbnailController;
  std::unique_ptr<StillImageViewController> mStillImageViewController;
  QPointer<MBProgressHUD> mWaitView;
  // The newest live frame on its way from the session's queue.
  std::shared_ptr<LiveViewFrameSlot> mLiveViewSlot;
  std::atomic<uint64_t> mLiveViewWakes{0};
};
