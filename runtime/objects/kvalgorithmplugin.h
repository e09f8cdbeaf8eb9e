// The shell every algorithm plug-in of "Plugins" repeats around its own
// algorithms: the library states one table of its algorithms and constants,
// and one macro gives it the plain exported functions the palette scan and
// the factory call. No exception crosses an export; past the last algorithm
// the answers are 0 and "".
#pragma once

#include <QString>

#include "abstrparameters.h"
#include "kvobjectplugin.h"

class TAbstrFactory;

namespace kvplugin {

struct TAlgorithmEntry {
    int UniqueID;
    const char* AlgorithmName;
};

// What a library with one algorithm answers to GetUniqueID past index 0.
enum class TIDPastLast { Zero, OwnID };

struct TAlgorithmLibrary {
    const TAlgorithmEntry* Algorithms;
    int Count;
    const char* AlgorithmMenu;   // the palette tab of every algorithm
    int ObjectFlags;             // one flag word for the whole library
    const char* HelpTopic;       // "Help\\Korvane5.chm::/<Topic>.htm"
    TIDPastLast SinglePastLast;  // only read when Count is 1

    const TAlgorithmEntry* At(int index) const
    {
        return index >= 0 && index < Count ? &Algorithms[index] : nullptr;
    }
    const TAlgorithmEntry* Find(int uniqueID) const
    {
        for (int i = 0; i < Count; ++i)
            if (Algorithms[i].UniqueID == uniqueID)
                return &Algorithms[i];
        return nullptr;
    }
};

inline const char* orEmpty(const char* text) { return text ? text : ""; }

inline int AlgorithmID(const TAlgorithmLibrary& library, int index) noexcept
{
    if (const TAlgorithmEntry* entry = library.At(index))
        return entry->UniqueID;
    if (library.Count == 1 && library.SinglePastLast == TIDPastLast::OwnID)
        return library.Algorithms[0].UniqueID;
    return 0;
}

inline const char* AlgorithmName(const TAlgorithmLibrary& library, int index) noexcept
{
    const TAlgorithmEntry* entry = library.At(index);
    return entry ? orEmpty(entry->AlgorithmName) : "";
}

inline const char* AlgorithmMenu(const TAlgorithmLibrary& library, int index) noexcept
{
    return library.At(index) ? orEmpty(library.AlgorithmMenu) : "";
}

// A new algorithm object of one of the library's ids, named after it; null
// for a foreign id or when the construction throws.
template <class TAlgo>
TAbstrAlgoParameters* CreateAlgorithmOf(const TAlgorithmLibrary& library, TAbstrFactory* factory,
                                        int uniqueID) noexcept
{
    const TAlgorithmEntry* entry = library.Find(uniqueID);
    if (!entry)
        return nullptr;
    TAlgo* algo = nullptr;
    try {
        algo = new TAlgo(factory, uniqueID, library.ObjectFlags);
        algo->SetName(QString::fromLatin1(orEmpty(entry->AlgorithmName)));
        return algo;
    } catch (...) {
        delete algo;
        return nullptr;
    }
}

}  // namespace kvplugin

// The exports of every algorithm library, over its table `library`
// (a kvplugin::TAlgorithmLibrary) and its algorithm class `TAlgo`, which is
// constructed as TAlgo(factory, uniqueID, flags) and picks its variant from
// the id.
#define KV_ALGORITHM_EXPORTS(library, TAlgo)                                             \
    KV_EXPORT int GetUniqueID(int index) { return kvplugin::AlgorithmID(library, index); } \
    KV_EXPORT int GetObjectFlags(int) { return (library).ObjectFlags; }                  \
    KV_EXPORT const char* EnumAlgorithms(int index)                                      \
    {                                                                                    \
        return kvplugin::AlgorithmName(library, index);                                  \
    }                                                                                    \
    KV_EXPORT const char* AssignMenu(int index) { return kvplugin::AlgorithmMenu(library, index); } \
    KV_EXPORT TAbstrAlgoParameters* CreateAlgorithm(TAbstrFactory* factory, int uniqueID) \
    {                                                                                    \
        return kvplugin::CreateAlgorithmOf<TAlgo>(library, factory, uniqueID);          \
    }                                                                                    \
    KV_EXPORT void ShowHelp() { kvplugin::ShowHelpTopic((library).HelpTopic); }

// A library of one algorithm also answers its name, as an object module does.
#define KV_SINGLE_ALGORITHM_EXPORTS(library, TAlgo) \
    KV_ALGORITHM_EXPORTS(library, TAlgo)            \
    KV_EXPORT const char* GetObjectName() { return kvplugin::AlgorithmName(library, 0); }
