#pragma once
// What the still pane shows in place of a picture when an object holds none it can read:
// the file's name and a short line, centred in the image area.
#include <QString>

class QLabel;
class QWidget;

// Laid over the image area (a grid layout's first cell); owned by it.
QLabel* makeStillFailureNotice(QWidget* imageArea, const QString& fileName);
