// The shell every object plug-in of "Components" repeats around its own
// kind: a creator that answers null instead of letting an exception cross the
// export, and the help call with a topic relative to the program's folder.
// A plug-in's exports.cpp is then five one-line functions.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include "abstrparameters.h"
#include "helplink.h"

class TAbstrFactory;

namespace kvplugin {

// A new parameter object of the kind, or null when its construction throws.
template <class TParms>
TAbstrParameters* CreateParameters(TAbstrFactory* factory, int uniqueID, int flags) noexcept
{
    try {
        return new TParms(factory, uniqueID, flags);
    } catch (...) {
        return nullptr;
    }
}

// Shows a topic such as "Help\Korvane5.chm::/TrackComp.htm" below the
// program's folder (the help layer's), whatever the current directory is.
inline void ShowHelpTopic(const char* topic) noexcept
{
    try {
        const QByteArray path =
            (KVHelpProgramFolder() + QLatin1Char('/') + QString::fromLatin1(topic)).toLocal8Bit();
        HTMLHELP(nullptr, path.constData(), HH_DISPLAY_TOPIC, 0);
    } catch (...) {
    }
}

}  // namespace kvplugin
