/*
 * Keeps a process-wide map from names to weakly held event states, so every open of a live name
 * shares one mutex, condition variable and flag. Open creates a state whose deleter, run when its
 * last handle goes, erases the map entry if it is still expired. Set raises the flag and wakes one
 * waiter; Wait consumes it.
 */
#include "kvsync.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

struct KVNamedEvent::State {
    QString Name;
    std::mutex Lock;
    std::condition_variable Signalled;
    bool IsSet = false;
};

namespace {

// Open names; an entry whose last handle has gone is removed by the handle's
// deleter or replaced by the next open of the name.
std::mutex registryLock;
std::map<QString, std::weak_ptr<KVNamedEvent::State>>& registry()
{
    // Never destroyed, so a deleter run late at exit still finds the map.
    static auto* names = new std::map<QString, std::weak_ptr<KVNamedEvent::State>>;
    return *names;
}

void releaseState(KVNamedEvent::State* state)
{
    {
        std::lock_guard<std::mutex> lock(registryLock);
        auto& names = registry();
        auto it = names.find(state->Name);
        // Only an expired entry is erased: if Open has already put a new state under this name,
        // that entry stays.
        if (it != names.end() && it->second.expired())
            names.erase(it);
    }
    delete state;
}

}  // namespace

KVNamedEvent KVNamedEvent::Open(const QString& name)
{
    std::lock_guard<std::mutex> lock(registryLock);
    std::weak_ptr<State>& entry = registry()[name];
    std::shared_ptr<State> state = entry.lock();
    if (!state) {
        state = std::shared_ptr<State>(new State, releaseState);
        state->Name = name;
        entry = state;
    }
    return KVNamedEvent(std::move(state));
}

QString KVNamedEvent::Name() const
{
    return Shared ? Shared->Name : QString();
}

void KVNamedEvent::Set()
{
    if (!Shared)
        return;
    {
        std::lock_guard<std::mutex> lock(Shared->Lock);
        Shared->IsSet = true;
    }
    // Notified after the lock is released; waking one waiter is enough, as each wait consumes the
    // signal.
    Shared->Signalled.notify_one();
}

void KVNamedEvent::Reset()
{
    if (!Shared)
        return;
    std::lock_guard<std::mutex> lock(Shared->Lock);
    Shared->IsSet = false;
}

bool KVNamedEvent::Wait(int timeoutMs)
{
    if (!Shared)
        return false;
    std::unique_lock<std::mutex> lock(Shared->Lock);
    auto isSet = [this] { return Shared->IsSet; };
    if (timeoutMs < 0)
        Shared->Signalled.wait(lock, isSet);
    else if (!Shared->Signalled.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet))
        return false;
    Shared->IsSet = false;  // auto-reset: this wait consumes the signal
    return true;
}
