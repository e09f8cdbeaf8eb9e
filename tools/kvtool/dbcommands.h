// The tool's commands over the composition database: presets stored from and
// loaded into an object of a project, the records of a table listed, and a
// theme or a progression of a project stored.
#pragma once

#include <QStringList>

struct TToolContext;

//   kvtool preset save FILE OBJECT
//   kvtool preset load FILE OBJECT -o OUT
int CommandPreset(const TToolContext& context, const QStringList& arguments);
//   kvtool db list TABLE
//   kvtool db theme FILE --from T --to T --tracks I[,J...]
//   kvtool db progression FILE OBJECT [--chords TEXT]
int CommandDb(const TToolContext& context, const QStringList& arguments);
