// Named auto-reset events shared by the libraries of this process: the
// composition engine waits on "KVComposeSync", which the MIDI device layer
// sets at every play tick, and sets "KVComposeDone" when a run has finished.
// The registry lives in this process only, so nothing outside it can set them.
#pragma once

#include <QString>
#include <memory>

#include "kvexport.h"

// A handle of a named event. Whoever opens a name first creates the event
// (not signalled); every later open of the same name while any handle is
// still open shares it. The event goes away with its last handle. Handles
// are cheap to copy; copies share the same event.
class KV_API KVNamedEvent {
public:
    KVNamedEvent() = default;

    // Creates the event of this name or opens the existing one.
    static KVNamedEvent Open(const QString& name);

    bool IsOpen() const { return bool(Shared); }
    QString Name() const;

    // Signals the event; it stays signalled until one wait consumes it.
    void Set();
    // Clears a signal that no wait has consumed yet.
    void Reset();
    // Waits until the event is signalled, at most timeoutMs milliseconds
    // (a negative timeout waits without limit). True when the wait consumed
    // a signal; false on timeout or on a handle that is not open.
    bool Wait(int timeoutMs);
    // Lets go of this handle.
    void Close() { Shared.reset(); }

    struct State;

private:
    explicit KVNamedEvent(std::shared_ptr<State> state) : Shared(std::move(state)) {}
    std::shared_ptr<State> Shared;
};
