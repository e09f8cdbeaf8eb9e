// A kind's pattern record kept in the data database under a name the user
// gives, for the editors that save and load one (the meters).
#pragma once

#include <QByteArray>
#include <QString>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "kvparameters.h"

// Stores `record` under `name` for the kind of `parms` and takes the
// record's id as its data id; nothing without a database.
inline void kvSavePatternRecord(TKVParameters& parms, QString name, QByteArray record)
{
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    if (!db)
        return;
    parms.SetDataID(db->SavePattern(parms.GetParmTypeID(), name, 0, &record));
}

// The record stored under `name` for the kind of `parms`; empty when there
// is none or no database.
inline QByteArray kvLoadPatternRecord(const TKVParameters& parms, QString name)
{
    QByteArray record;
    if (TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr)
        db->LoadPattern(parms.GetParmTypeID(), name, &record);
    return record;
}

// Stores `record` under `name` for the kind of `parms`, for the editors that
// leave the data id as it is; the record's id, 0 when nothing was stored.
inline int kvStorePatternRecord(const TKVParameters& parms, QString name, QByteArray record)
{
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    return db ? db->SavePattern(parms.GetParmTypeID(), name, 0, &record) : 0;
}
