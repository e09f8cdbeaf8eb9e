// Helplink: shows help topics. A topic of the compiled help file
// "Help\Korvane5.chm::/Topic.htm" is the page Help/Korvane5/Topic.htm beside
// the program, its name matched without regard to case as Windows matched
// it; the commands are the help viewer's (0 show a topic, 15 show the topic
// of a context number, 28 initialise, 29 end). A book maps its context
// numbers to pages in its file "contexts.txt", one "number=Page.htm" a line,
// as the help compiler's alias table did.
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

// The page of a context number in the book a reference names: the page its
// context table gives, else the book's first page; empty when neither exists.
KV_API QString KVHelpContextPageFor(const QString& programFolder, const QString& reference, int context);

// The folder whose "Help" the references are looked up in: the running
// program's unless one was set (tests and tools set the build's).
KV_API QString KVHelpProgramFolder();
KV_API void KVHelpSetProgramFolder(const QString& folder);

// Replaces what opens a page (tests record instead of starting a browser).
KV_API void KVHelpSetOpener(std::function<bool(const QString& page)> opener);

// The entry the program and the plug-ins call; returns non-zero when a page was opened.
KV_EXPORT intptr_t HTMLHELP(QWidget* owner, const char* file, int command, intptr_t data);
