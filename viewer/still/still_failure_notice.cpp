/*
 * Builds the centred plain-text labels that the still pane lays over its image area: one when a
 * picture cannot be read, and one while a photo waits on the save folder. Both go through one
 * helper and differ only in object name and wording.
 */
#include "viewer/still/still_failure_notice.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QLabel* makeNotice(QWidget* imageArea, const QString& objectName, const QString& text) {
  // Plain text: the name came from the device.
  auto* label = new QLabel(imageArea);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setMargin(24);
  QFont font = label->font();
  font.setPixelSize(14);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, QColor(0xC8, 0xC8, 0xC8));
  label->setPalette(palette);
  // The label is placed only when the image area uses a grid layout, where it shares cell (0,0)
  // with the image; otherwise it stays a child with no layout placement.
  if (auto* grid = qobject_cast<QGridLayout*>(imageArea->layout())) grid->addWidget(label, 0, 0);
  // Raised so it sits above any picture or scroll view already added to that same cell.
  label->raise();
  label->show();
  return label;
}

}  // namespace

QLabel* makeStillFailureNotice(QWidget* imageArea, const QString& fileName) {
  return makeNotice(imageArea, QStringLiteral("stillFailureNotice"),
                    QStringLiteral("%1 cannot be shown.\nThe file holds no picture that can be read.").arg(fileName));
}

QLabel* makeStillSaveFolderNotice(QWidget* imageArea, const QString& fileName) {
  return makeNotice(imageArea, QStringLiteral("stillSaveFolderNotice"),
                    QStringLiteral("The save folder has not answered for %1 yet.\nIt is shown once the folder answers.")
                        .arg(fileName));
}
