#pragma once
// The one alert that tells of the photos the save folder refused. While it is up, a
// further refusal joins it and its count grows. The refused photos stay held: it offers to
// try them again (each then named as any save is) or to give them up, and says how many
// are lost.
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace FailedSavesAlert {

// Any thread: shows the alert, or brings the one up to date.
void tell();
// The alert while it is up (GUI thread), for tests and screenshots: null otherwise.
QWidget* shownWindow();

// "IMG_1.JPG, IMG_2.JPG and 40 more": the first `shown` names, then how many others.
QString photoList(const std::vector<std::string>& names, size_t shown = 6);
// The count of refused photos as words: "1 photo", "46 photos".
QString photoCount(size_t n);
// The alert's message for these held refused photos.
QString message(const std::vector<std::string>& names, size_t lostForRoom);

}  // namespace FailedSavesAlert
