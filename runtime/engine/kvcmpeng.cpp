// The library's one export: the process-wide composition engine.
#include <memory>
#include <mutex>

#include "abstrfactory.h"
#include "compositionengine.h"
#include "kvexport.h"

namespace {
std::mutex engineLock;
std::unique_ptr<TCompositionEngine> engine;  // destroyed when the library is unloaded
}  // namespace

KV_EXPORT TAbstrCompositionEngine* KV_GetCompositionEngine(TAbstrFactory* factory)
{
    try {
        std::lock_guard<std::mutex> lock(engineLock);
        if (!engine && factory)
            engine = std::make_unique<TCompositionEngine>(factory);
        return engine.get();
    } catch (...) {
        return nullptr;
    }
}
