// What the program's drags carry and the one place they are run: the
// palette's buttons carry an algorithm's unique id, the view's tree rows a
// token naming their view and object. A test replaces the runner, so no
// test sits in the toolkit's drag loop.
#pragma once

#include <QByteArray>
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>

#include "kvexport.h"

class QMimeData;
class QWidget;

// An algorithm's unique id, as decimal text.
inline const char* const kAlgorithmIdMimeType = "application/x-korvane-algorithm-id";
// A tree row of this process: process id, view and object, as decimal text.
inline const char* const kTreeRowMimeType = "application/x-korvane-tree-row";

KV_API QMimeData* kvAlgorithmIdMime(int uniqueID);
// False when the data carry no algorithm id.
KV_API bool kvReadAlgorithmId(const QMimeData* data, int& uniqueID);

struct TTreeRowToken {
    quintptr View = 0;
    quintptr Object = 0;
};
KV_API QMimeData* kvTreeRowMime(const void* view, const void* object);
// False when the data carry no row of this process. The numbers are only
// names: the receiver looks them up among what is alive before using them.
KV_API bool kvReadTreeRow(const QMimeData* data, TTreeRowToken& token);

// Runs a drag of `data` (taken over) from `source`; the action the target
// accepted, Qt::IgnoreAction when none did.
using TDragRunner = std::function<Qt::DropAction(QWidget* source, QMimeData* data)>;
KV_API Qt::DropAction kvRunDrag(QWidget* source, QMimeData* data);
// Replaces the runner (an empty one restores the toolkit's); returns the
// previous one.
KV_API TDragRunner kvSetDragRunner(TDragRunner runner);
