// Our log is Qt's message log. What the libraries below us report (Exiv2, LibRaw, Qt's own
// warnings: odd files, a missing runtime folder) is written at debug level in the category
// "korvalume.libraries", off unless asked for (QT_LOGGING_RULES="korvalume.libraries.debug=true"),
// so a user's terminal shows only what needs attention: our own warnings and failures.
#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcLibraries)

namespace Log {

// One message of a library, at debug level: "<source>: <text>", line ends trimmed.
void library(const char* source, std::string_view text);

// Our log takes the libraries' messages, first thing in main: library() becomes the camera
// library's sink for library lines, and a Qt message handler is installed. Qt's own messages
// below critical (its "qt.*" categories, and those that carry no source file: ours are all
// built with one) go to the library category; critical and fatal ones are shown as before,
// a fatal one after the last library lines held back, which usually say why. Returns the
// Qt handler it replaced.
QtMessageHandler install();

}  // namespace Log
