// The records of the composition database's chord, scale, preset and pattern
// tables as lines of text, for the command-line tool: ID, name and the
// intervals of a chord or scale; ID, name, the owner's type as four letters
// and the size of the stored bytes of a preset or pattern. A damaged
// interval blob is named in its line.
#pragma once

#include <QString>
#include <QStringList>

class TDBConnect;

// The tables that can be listed, matched without regard to case.
QStringList ListableTables();
// False with the reason when the table is not listable or cannot be read.
bool ListTable(TDBConnect& connection, const QString& table, QStringList& lines, QString& error);
