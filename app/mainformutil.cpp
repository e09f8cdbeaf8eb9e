// An attribute of a music object read as a value; no object reads as false or 0.
#include "mainformutil.h"

#include <QVariant>

#include "abstrmusicobject.h"

bool attributeBool(TAbstrMusicObject* object, const char* name)
{
    QVariant value;
    if (!object)
        return false;
    object->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toBool();
}

int attributeInt(TAbstrMusicObject* object, const char* name)
{
    QVariant value;
    if (!object)
        return 0;
    object->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}
