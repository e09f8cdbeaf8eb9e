// Helplink: shows help topics. A topic of the compiled help file
// "Help\Korvane5.chm::/Topic.htm" is the page Help/Korvane5/Topic.htm beside
// the program; the commands are the help viewer's (0 show a topic, 15 show
// the topic of a context number, 28 initialise, 29 end).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "kvexport.h"

class QWidget;

enum : int { HH_DISPLAY_TOPIC = 0, HH_HELP_CONTEXT = 15, HH_INITIALIZE = 28, HH_UNINITIALIZE = 29 };

// The page beside the program that a help reference names, or an empty
// string when there is none (a missing file, or a reference that would leave
// the help folder).
KV_API QString KVHelpPageFor(const QString& programFolder, const QString& reference);

// Replaces what opens a page (tests record instead of starting a browser).
KV_API void KVHelpSetOpener(std::function<bool(const QString& page)> opener);

// The entry the program and the plug-ins call; returns non-zero when a page was opened.
KV_EXPORT intptr_t HTMLHELP(QWidget* owner, const char* file, int command, intptr_t data);
