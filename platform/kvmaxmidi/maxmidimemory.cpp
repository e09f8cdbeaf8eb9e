/*
 * Stands in for MIDI hardware: output ports append each message to a per-port log, and a test
 * pushes messages to open inputs. One mutex, Lock, guards every per-port vector; they are indexed
 * by port number and sized once from the name lists. Port objects keep a reference to this object,
 * which must therefore outlive them. Output opens can be made to fail per port with SetOpenFails,
 * or per audio driver with SetAudioDrivers, and OpenCount, VolumeOf and LastOpenDriver report what
 * happened.
 */
#include "maxmidimemory.h"

#include <algorithm>

class KVMemoryMidiPorts::OutPort : public KVMidiOutPort {
public:
    OutPort(KVMemoryMidiPorts& owner, int index) : Owner(owner), Index(index) {}
    // Due and At stay empty: a message sent outside the timing thread.
    void Send(const MidiEvent& event, int64_t tick) override
    {
        std::lock_guard<std::mutex> lock(Owner.Lock);
        Owner.Logs[Index].push_back({event, tick});
    }
    void SendAt(const MidiEvent& event, int64_t tick, std::chrono::steady_clock::time_point due) override
    {
        // Taken before the lock, so that waiting for it does not count in At.
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(Owner.Lock);
        Owner.Logs[Index].push_back({event, tick, due, now});
    }
    void SetVolume(uint16_t left, uint16_t right) override
    {
        std::lock_guard<std::mutex> lock(Owner.Lock);
        // Example: left 0x1234, right 0xFFFF gives 0xFFFF1234.
        Owner.Volumes[Index] = uint32_t(left) | uint32_t(right) << 16;
    }

private:
    KVMemoryMidiPorts& Owner;
    int Index;
};

class KVMemoryMidiPorts::InPort : public KVMidiInPort {
public:
    InPort(KVMemoryMidiPorts& owner, int index) : Owner(owner), Index(index) {}
    // Removes this port's receivers, so that Receive never calls into a closed input.
    ~InPort() override
    {
        std::lock_guard<std::mutex> lock(Owner.Lock);
        auto& list = Owner.Listeners[Index];
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const auto& entry) { return entry.first == this; }),
                   list.end());
    }

private:
    KVMemoryMidiPorts& Owner;
    int Index;
};

// Every volume starts at 0xFFFFFFFF, full on both sides, and no port fails to open.
KVMemoryMidiPorts::KVMemoryMidiPorts(const QStringList& outputs, const QStringList& inputs)
    : OutputNames(outputs),
      InputNames(inputs),
      Logs(outputs.size()),
      Opens(outputs.size(), 0),
      Volumes(outputs.size(), 0xFFFFFFFFu),
      Fails(outputs.size(), false),
      Listeners(inputs.size())
{
}

// A copy, taken under the lock; empty for an unknown port.
std::vector<KVMemoryMidiPorts::Sent> KVMemoryMidiPorts::SentTo(int port) const
{
    std::lock_guard<std::mutex> lock(Lock);
    if (port < 0 || port >= int(Logs.size()))
        return {};
    return Logs[port];
}

// Only the logs: open counts and volumes are kept.
void KVMemoryMidiPorts::ClearSent()
{
    std::lock_guard<std::mutex> lock(Lock);
    for (auto& log : Logs)
        log.clear();
}

int KVMemoryMidiPorts::OpenCount(int port) const
{
    std::lock_guard<std::mutex> lock(Lock);
    // 0 for an unknown port.
    return port >= 0 && port < int(Opens.size()) ? Opens[port] : 0;
}

uint32_t KVMemoryMidiPorts::VolumeOf(int port) const
{
    std::lock_guard<std::mutex> lock(Lock);
    // 0 for an unknown port, unlike the full-volume start of a known one.
    return port >= 0 && port < int(Volumes.size()) ? Volumes[port] : 0;
}

void KVMemoryMidiPorts::SetOpenFails(int port, bool fails)
{
    std::lock_guard<std::mutex> lock(Lock);
    if (port >= 0 && port < int(Fails.size()))
        Fails[port] = fails;
}

// Receivers are copied under the lock and called outside it, so a receiver may open or close
// inputs without deadlocking on Lock.
void KVMemoryMidiPorts::Receive(int port, const std::vector<uint8_t>& message)
{
    std::vector<KVMidiReceiver> receivers;
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (port < 0 || port >= int(Listeners.size()))
            return;
        for (const auto& entry : Listeners[port])
            receivers.push_back(entry.second);
    }
    for (const KVMidiReceiver& receive : receivers)
        receive(message.data(), message.size());
}

int KVMemoryMidiPorts::CountOutputs() { return int(OutputNames.size()); }

QString KVMemoryMidiPorts::OutputName(int index) { return OutputNames.value(index); }

std::unique_ptr<KVMidiOutPort> KVMemoryMidiPorts::OpenOutput(int index)
{
    // Read before taking the lock: AudioDriver takes Lock itself, and std::mutex cannot be locked
    // twice by one thread.
    const QString driver = AudioDriver();
    std::lock_guard<std::mutex> lock(Lock);
    // Cleared on every open, so OpenError speaks only of the latest one; a port failing by
    // SetOpenFails leaves it empty.
    LastError.clear();
    if (index < 0 || index >= int(Logs.size()) || Fails[index])
        return nullptr;
    // With no drivers set, AudioDriver is empty and no open fails by driver.
    if (!driver.isEmpty() && driver == FailingDriver) {
        LastError = QStringLiteral("The audio driver \"%1\" cannot be opened.").arg(driver);
        return nullptr;
    }
    // Only successful opens are counted and recorded.
    ++Opens[index];
    OpenedDriver = driver;
    return std::make_unique<OutPort>(*this, index);
}

void KVMemoryMidiPorts::SetAudioDrivers(const QStringList& drivers, const QString& failing, const QString& fixed)
{
    std::lock_guard<std::mutex> lock(Lock);
    Drivers = drivers;
    FailingDriver = failing;
    FixedDriver = fixed;
}

QString KVMemoryMidiPorts::LastOpenDriver() const
{
    std::lock_guard<std::mutex> lock(Lock);
    return OpenedDriver;
}

QString KVMemoryMidiPorts::OpenError()
{
    std::lock_guard<std::mutex> lock(Lock);
    return LastError;
}

QStringList KVMemoryMidiPorts::AudioDrivers()
{
    std::lock_guard<std::mutex> lock(Lock);
    return Drivers;
}

// Order: no drivers gives empty; a fixed driver wins; then the user's choice; else the first.
// Example: drivers [a, b], nothing fixed or chosen gives a; chosen b gives b. The choice is not
// checked against the list.
QString KVMemoryMidiPorts::AudioDriver()
{
    std::lock_guard<std::mutex> lock(Lock);
    if (Drivers.isEmpty())
        return {};
    if (!FixedDriver.isEmpty())
        return FixedDriver;
    return ChosenDriver.isEmpty() ? Drivers.constFirst() : ChosenDriver;
}

bool KVMemoryMidiPorts::AudioDriverFixed()
{
    std::lock_guard<std::mutex> lock(Lock);
    return !FixedDriver.isEmpty();
}

void KVMemoryMidiPorts::SetAudioDriver(const QString& driver)
{
    std::lock_guard<std::mutex> lock(Lock);
    ChosenDriver = driver;
}

int KVMemoryMidiPorts::CountInputs() { return int(InputNames.size()); }

QString KVMemoryMidiPorts::InputName(int index) { return InputNames.value(index); }

std::unique_ptr<KVMidiInPort> KVMemoryMidiPorts::OpenInput(int index, KVMidiReceiver receiver)
{
    std::lock_guard<std::mutex> lock(Lock);
    if (index < 0 || index >= int(Listeners.size()))
        return nullptr;
    auto port = std::make_unique<InPort>(*this, index);
    // The port's address identifies its entry when it is destroyed.
    Listeners[index].emplace_back(port.get(), std::move(receiver));
    return port;
}
