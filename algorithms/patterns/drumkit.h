// Drum kits: plain text files "*.kit" in "Plugins/DrumKits" beside the
// program, whose line i names MIDI note i. The percussion editor lists them
// and names its rows after the chosen one. A kit is outside input: a file
// that is too large, not a regular file or not text is refused with a
// message, never read on a guess.
#pragma once

#include <QString>
#include <QStringList>

namespace kvpatterns {

// The kit taken while an object has chosen none.
extern const char* const kDefaultDrumKit;
// Notes 0 to 126, one name each.
constexpr int kDrumNoteCount = 127;
// A kit names 127 notes in a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxDrumKitSize = 1 << 20;

// Where the kits are looked for: "Plugins/DrumKits" below this folder. The
// running program's folder unless a test set another (empty restores it).
void SetDrumKitProgramFolder(const QString& folder);
// The kit folder, matched without regard to case; empty when there is none.
QString DrumKitFolder();

// The names of the kit files ("*.kit" whatever the case), sorted by name;
// none without the folder.
QStringList DrumKitFiles();

struct TDrumKitNames {
    bool Read = false;   // the names below came from the file
    QStringList Names;   // kDrumNoteCount entries, note i at index i
    QString Error;       // why an existing file was refused; empty otherwise
};

// The names of the kit file `fileName` in the kit folder (its name matched
// without regard to case). A missing folder or file reads nothing and says
// nothing; a file that cannot be a kit is refused with Error set.
TDrumKitNames ReadDrumKit(const QString& fileName);

}  // namespace kvpatterns
