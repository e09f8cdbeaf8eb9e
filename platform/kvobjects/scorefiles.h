// The names of the two files a Csound score is written as, shared by the
// score's writer and the tools that report what it wrote.
#pragma once

#include <QString>
#include <QStringList>

// For a path whose extension picked the score's writer (".sco" in any
// case): the score as the user typed it, and the orchestra beside it with
// its extension in the score's case letter by letter (KEEP.SCO with
// KEEP.ORC, Keep.Sco with Keep.Orc). Any other extension a caller gives is
// written as ".sco". Empty for a path with no name before the extension.
inline QStringList kvScoreFiles(const QString& path)
{
    if (path.size() <= 4)
        return {};
    const QString base = path.left(path.size() - 4);
    const QString typed = path.right(4);
    const QString score =
        typed.compare(QLatin1String(".sco"), Qt::CaseInsensitive) == 0 ? typed : QStringLiteral(".sco");
    QString orchestra = QStringLiteral(".orc");
    for (int i = 1; i < 4; ++i)
        if (score[i].isUpper())
            orchestra[i] = orchestra[i].toUpper();
    return {base + score, base + orchestra};
}
