#pragma once
// What the still pane shows in place of a picture: when an object holds none it can read
// (the file's name and a short line), or while its saved file waits on the save folder;
// centred in the image area.
#include <QString>

class QLabel;
class QWidget;

// Laid over the image area (a grid layout's first cell); owned by it.
QLabel* makeStillFailureNotice(QWidget* imageArea, const QString& fileName);
// The same for a photo whose saved file the save folder has not given yet.
QLabel* makeStillSaveFolderNotice(QWidget* imageArea, const QString& fileName);
