// What several of the main window's commands share: the hourglass kept for
// the length of a command, and a composition's attributes read as values.
#pragma once

#include <QApplication>

class TAbstrMusicObject;

// Keeps the hourglass for the length of a command.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

bool attributeBool(TAbstrMusicObject* object, const char* name);
int attributeInt(TAbstrMusicObject* object, const char* name);
