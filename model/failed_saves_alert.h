#pragma once
// The one alert that tells of the photos the save folder refused. While it is up, a
// further refusal joins it and its count grows. The refused photos stay held: it offers to
// try them again (each then named as any save is) or to give them up, and says how many
// are lost. A photo given up for room is told at once; once none is held (they were saved,
// or given up), the alert goes, and no text names a photo as held that is not. At the quit
// it hands over to the quit window, which tells the rest.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace FailedSavesAlert {

// Any thread: shows the alert, or brings the one up to date.
void tell();
// GUI thread, at the quit: from now on the quit window tells of the held photos, and of
// those given up for room, in the alert's stead (the alert shows no more). Returns how many
// given up for room a text has told so far (cacheRefusedSavesLost() less this is the quit
// window's to tell).
size_t handOver();
// The alert while it is up (GUI thread), for tests and screenshots: null otherwise.
QWidget* shownWindow();

// "IMG_1.JPG, IMG_2.JPG and 40 more": the first `shown` names, then how many others.
QString photoList(const std::vector<std::string>& names, size_t shown = 6);
// The count of refused photos as words: "1 photo", "46 photos".
QString photoCount(size_t n);
// The alert's message for these held refused photos, and for those given up for room since
// the user was last told.
QString message(const std::vector<std::string>& names, size_t lostForRoom);
// What a photo given up means, for one or more: not in the save folder; while the device
// still holds it, a click brings a JPEG back itself, and of a raw only its preview.
QString whereLost(size_t n);
// The words for photos held refused and then given up for room.
QString lostForRoom(size_t n);

}  // namespace FailedSavesAlert
