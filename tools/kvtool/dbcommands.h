// The tool's commands over the composition database: presets stored from and
// loaded into an object of a project, and the records of a table listed.
#pragma once

#include <QStringList>

struct TToolContext;

//   kvtool preset save FILE OBJECT
//   kvtool preset load FILE OBJECT -o OUT
int CommandPreset(const TToolContext& context, const QStringList& arguments);
//   kvtool db list TABLE
int CommandDb(const TToolContext& context, const QStringList& arguments);
