#pragma once
// What the third-party libraries report (a reader's warnings about an odd file) goes to one
// sink: the application's log, once it has installed itself. Without a sink it is dropped,
// never printed. Plain C++, for code that knows nothing of Qt.
#include <string_view>

using LibraryLogSink = void (*)(const char* source, std::string_view text);

// Any thread. Returns the sink it replaced (null: none).
LibraryLogSink setLibraryLogSink(LibraryLogSink sink);

// One message of the library named by source.
void libraryLog(const char* source, std::string_view text);
