// What the factory's and the filers' test worlds both do with a factory built
// on a test program folder of real modules: build it, free it with the forms
// and trees it leaves behind, make nodes of a kind, and reach a function of a
// kind's module.
#pragma once

#include <QApplication>
#include <QLibrary>
#include <QString>
#include <memory>
#include <set>

#include "absmusicform.h"
#include "abstrmusicobject.h"
#include "factory.h"
#include "factorysetupfrm.h"
#include "kvfactry.h"
#include "kvparameters.h"
#include "newobfrm.h"

// Deletes every tree that an open view still shows (a new composition
// belongs to its views).
inline void DeleteShownTrees()
{
    std::set<TAbstrMusicObject*> roots;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = dynamic_cast<TAbstrMusicForm*>(widget))
            if (TAbstrMusicObject* root = view->GetRootObject())
                roots.insert(RootOf(root));
    for (TAbstrMusicObject* root : roots)
        delete root;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline std::unique_ptr<TFactory> NewProgramFactory(const QString& folder, TMaxMidiSMF* smf = nullptr)
{
    KVSetProgramFolder(folder);
    auto factory = std::make_unique<TFactory>(nullptr, smf);
    // Parameter objects reach the factory through this pointer.
    TKVParameters::d_factory = factory.get();
    return factory;
}

inline void FreeProgramFactory(std::unique_ptr<TFactory>& factory)
{
    DeleteShownTrees();
    if (factory) {
        // The forms belong to the application in the program; a test frees
        // them with the factory it built.
        delete factory->GetNewObjectForm();
        delete factory->GetSetUpForm();
        factory.reset();
    }
    TKVParameters::d_factory = nullptr;
}

// A parentless node holding a new parameter object of the kind.
inline TAbstrMusicObject* NewNodeOfKind(TFactory& factory, int kind)
{
    TRegistrationInfo* entry = factory.FindRegistration(kind);
    const bool container = entry && (entry->ObjectFlags & obfContainer);
    TAbstrMusicObject* node = factory.NewMusicObjectOfKind(container ? 1 : 0);
    factory.CreateParameters(kind, node);
    return node;
}

// A function of the module that registered the kind, or null.
inline void* KindModuleProc(TFactory& factory, int kind, const char* name)
{
    TRegistrationInfo* entry = factory.FindRegistration(kind);
    if (!entry || !entry->Module)
        return nullptr;
    return reinterpret_cast<void*>(entry->Module->resolve(name));
}
