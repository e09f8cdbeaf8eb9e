// Files of the program's folder found as Windows found them: each part of
// the path matched without regard to case, never outside the folder.
#pragma once

#include <QString>

#include "kvexport.h"

// The path of `relative` ("Help/Korvane5/Rhythm.htm") below `folder`, its
// parts matched without regard to case; empty when there is no such file or
// a part is "." or "..".
KV_API QString KVFindProgramFile(const QString& folder, const QString& relative);
