// A database for the editors that save and load pattern records: it keeps
// the last record saved (with its kind and name, and how many saves came),
// answers a record to load, and notes the name it was asked for.
#pragma once

#include <QByteArray>
#include <QString>

#include "fakedbconnect.h"

class FakePatternDB : public FakeDBConnect {
public:
    QByteArray Saved, ToLoad;
    QString SavedName, AskedName;
    int SavedType = 0, Saves = 0;
    int SavePattern(int typeID, QString& name, int, QByteArray* stream) override
    {
        ++Saves;
        SavedType = typeID;
        SavedName = name;
        Saved = *stream;
        return 77;
    }
    // The name chosen in the repository window comes back as "Stored".
    int LoadPattern(int, QString& name, QByteArray* stream) override
    {
        AskedName = name;
        name = QStringLiteral("Stored");
        *stream = ToLoad;
        return ToLoad.isEmpty() ? 0 : 1;
    }
};
