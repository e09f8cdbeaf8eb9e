// A fake program folder: the stand-in library copied under the file names of
// the libraries the program loads, some left out on request, and a log of
// what the stand-ins were asked.
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <initializer_list>

#include "loadmodules.h"

class FakeProgramFolder {
public:
    explicit FakeProgramFolder(std::initializer_list<TModuleLoader::TSlot> leftOut = {})
    {
        QDir(Dir.path()).mkpath(QStringLiteral("Editors"));
        for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot) {
            bool skip = false;
            for (TModuleLoader::TSlot s : leftOut)
                skip = skip || s == slot;
            if (!skip)
                QFile::copy(QStringLiteral(KV_FAKE_RUNTIME),
                            Path(TModuleLoader::FileOf(TModuleLoader::TSlot(slot))));
        }
        qputenv("KVFAKE_LOG", LogPath().toLocal8Bit());
        qunsetenv("KVFAKE_NULL_GETTER");
        qunsetenv("KVFAKE_THROW_GETTER");
    }
    ~FakeProgramFolder()
    {
        qunsetenv("KVFAKE_LOG");
        qunsetenv("KVFAKE_NULL_GETTER");
        qunsetenv("KVFAKE_THROW_GETTER");
    }
    QString Folder() const { return Dir.path(); }
    QString Path(const QString& relative) const { return QDir(Dir.path()).filePath(relative); }
    QString LogPath() const { return Path(QStringLiteral("calls.log")); }
    // The lines the stand-ins logged so far.
    QStringList Log() const
    {
        QFile file(LogPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir Dir;
};
