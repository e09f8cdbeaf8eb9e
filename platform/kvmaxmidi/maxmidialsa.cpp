/*
 * Gives the toolkit the ALSA sequencer's MIDI ports through RtMidi when built with it, and no
 * ports otherwise. The constructor lists output and input names once, each through a short-lived
 * RtMidi object. OpenOutput and OpenInput each make a fresh RtMidi object, find the listed port
 * again by its name and wrap it in a port object that closes it when destroyed. Every RtMidi
 * exception is caught where it is raised: listing then yields no names, opening yields null and
 * sending drops the message.
 */
#include "maxmidialsa.h"

#ifdef KV_HAVE_RTMIDI
#include <RtMidi.h>
#endif

#ifdef KV_HAVE_RTMIDI

namespace {

// The client name every RtMidi object here registers under.
const char kClientName[] = "Korvane";

// RtMidi reports warnings through this instead of writing to stderr; errors
// still throw and are caught where the call is made.
void ignoreRtMidiError(RtMidiError::Type, const std::string&, void*) {}

// The sequencer renumbers ports when devices come and go: the port is looked
// for by the name it had when the list was made.
template <typename Api>
int findPort(Api& api, int index, const QString& name)
{
    const unsigned count = api.getPortCount();
    // Fast path: the listed index still carries the listed name.
    if (index >= 0 && unsigned(index) < count &&
        QString::fromStdString(api.getPortName(unsigned(index))) == name)
        return index;
    // Otherwise the first port of that name wins. Example: the list was [A, B] and A has gone, so
    // B is now port 0; index 1 is out of range (count 1), and the loop finds B at 0.
    for (unsigned i = 0; i < count; ++i)
        if (QString::fromStdString(api.getPortName(i)) == name)
            return int(i);
    return -1;
}

// The names of the sequencer's ports of one direction (RtMidiOut or
// RtMidiIn); none when there is no sequencer to ask.
template <typename Api>
QStringList portNames()
{
    QStringList names;
    try {
        Api api(RtMidi::LINUX_ALSA, kClientName);
        api.setErrorCallback(ignoreRtMidiError);
        for (unsigned i = 0, n = api.getPortCount(); i < n; ++i)
            names << QString::fromStdString(api.getPortName(i));
    } catch (...) {
        // A throw partway through drops the names read so far, so a list is either complete or
        // empty.
        names.clear();
    }
    return names;
}

class AlsaOutPort : public KVMidiOutPort {
public:
    explicit AlsaOutPort(std::unique_ptr<RtMidiOut> out) : Out(std::move(out)) {}
    ~AlsaOutPort() override
    {
        try {
            // closePort may throw, and a destructor must not let it out.
            Out->closePort();
        } catch (...) {
        }
    }
    // The tick is not used; the message goes out at once.
    void Send(const MidiEvent& event, int64_t) override
    {
        // Example: status 0xC3 gives 2, so only the status and Data1 go out. A 0 (data byte,
        // system exclusive) sends nothing. The data bytes are masked to 7 bits, so neither can
        // pass for a status byte.
        const int size = kvMidiMessageSize(event.Status);
        if (size == 0)
            return;
        const unsigned char bytes[3] = {event.Status, uint8_t(event.Data1 & 0x7F),
                                        uint8_t(event.Data2 & 0x7F)};
        try {
            Out->sendMessage(bytes, size_t(size));
        } catch (...) {
        }
    }

private:
    std::unique_ptr<RtMidiOut> Out;
};

class AlsaInPort : public KVMidiInPort {
public:
    explicit AlsaInPort(KVMidiReceiver receiver) : Receiver(std::move(receiver)) {}
    ~AlsaInPort() override
    {
        // Closing joins RtMidi's reader thread, so no call arrives afterwards.
        try {
            // In is null when making the RtMidiIn threw in OpenInput. The callback is cancelled
            // before the port closes.
            if (In) {
                In->cancelCallback();
                In->closePort();
            }
        } catch (...) {
        }
    }
    // Called on RtMidi's reader thread; `self` is the AlsaInPort that OpenInput registered. Empty
    // messages are dropped.
    static void OnMessage(double, std::vector<unsigned char>* message, void* self)
    {
        if (message && !message->empty())
            static_cast<AlsaInPort*>(self)->Receiver(message->data(), message->size());
    }
    // Public, so that OpenInput can attach it after the port object, whose address the callback
    // needs, exists.
    std::unique_ptr<RtMidiIn> In;

private:
    KVMidiReceiver Receiver;
};

}  // namespace

// Ports added after this are not seen by this object.
KVAlsaMidiPorts::KVAlsaMidiPorts() : OutputNames(portNames<RtMidiOut>()), InputNames(portNames<RtMidiIn>()) {}

std::unique_ptr<KVMidiOutPort> KVAlsaMidiPorts::OpenOutput(int index)
{
    // The index refers to the list made at construction, not to the sequencer's current numbering.
    if (index < 0 || index >= OutputNames.size())
        return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        out->setErrorCallback(ignoreRtMidiError);
        const int port = findPort(*out, index, OutputNames[index]);
        if (port < 0)
            return nullptr;
        out->openPort(unsigned(port), "Korvane Output");
        if (!out->isPortOpen())
            return nullptr;
        return std::make_unique<AlsaOutPort>(std::move(out));
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<KVMidiInPort> KVAlsaMidiPorts::OpenInput(int index, KVMidiReceiver receiver)
{
    if (index < 0 || index >= InputNames.size())
        return nullptr;
    try {
        // The port is made first so its address can be the callback's user data; returning null
        // from here on destroys it, and its destructor closes In.
        auto port = std::make_unique<AlsaInPort>(std::move(receiver));
        port->In = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
        RtMidiIn& in = *port->In;
        in.setErrorCallback(ignoreRtMidiError);
        const int number = findPort(in, index, InputNames[index]);
        if (number < 0)
            return nullptr;
        // Drops system exclusive, timing and active-sensing messages, so the receiver gets none of
        // them.
        in.ignoreTypes(true, true, true);
        // The callback is in place before the port opens, so messages from the first one on reach
        // the receiver.
        in.setCallback(&AlsaInPort::OnMessage, port.get());
        in.openPort(unsigned(number), "Korvane Input");
        if (!in.isPortOpen())
            return nullptr;
        return port;
    } catch (...) {
        return nullptr;
    }
}

#else

// Without RtMidi both name lists stay empty: no ports, empty names.
KVAlsaMidiPorts::KVAlsaMidiPorts() {}
std::unique_ptr<KVMidiOutPort> KVAlsaMidiPorts::OpenOutput(int) { return nullptr; }
std::unique_ptr<KVMidiInPort> KVAlsaMidiPorts::OpenInput(int, KVMidiReceiver) { return nullptr; }

#endif

int KVAlsaMidiPorts::CountOutputs() { return int(OutputNames.size()); }
// QStringList::value gives an empty name for an index out of range.
QString KVAlsaMidiPorts::OutputName(int index) { return OutputNames.value(index); }
int KVAlsaMidiPorts::CountInputs() { return int(InputNames.size()); }
QString KVAlsaMidiPorts::InputName(int index) { return InputNames.value(index); }
