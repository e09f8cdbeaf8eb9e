// A program that does what a user does before quitting: the devices dialog
// opened and closed with its "Ok" button, then the end of the program with
// the process-wide manager never freed, as the device module keeps it. It
// says when the devices form goes and exits 0 when nothing went wrong.
//   devformexitprobe memory       an output port in memory
//   devformexitprobe synth WAV    the synthesizer on the file driver, which
//                                 plays a chord into WAV before the end
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <memory>

#include "fakedbconnect.h"
#include "fakefactory.h"
#include "kvmessages.h"
#include "maxmidisynth.h"
#include "mididevicemanager.h"
#include "miditestsupport.h"

namespace {

class ToolkitFactory : public FakeFactory {
public:
    TMaxMidi* Midi = nullptr;
    TMaxMidi* GetMaxMidi() override { return Midi; }
};

// Runs a modal dialog as its user would: shown, then "Ok" clicked.
class ClickingSink : public KVRecordingSink {
public:
    int ExecModal(QDialog* dialog) override
    {
        dialog->show();
        QCoreApplication::processEvents();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Ok"))
                QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return dialog->result();
    }
};

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool synth = argc >= 3 && qstrcmp(argv[1], "synth") == 0;
    // As in the program, the toolkit, the settings and the factory outlive
    // the application.
    static std::unique_ptr<TMaxMidi> midi;
    static FakeDBConnect settings;
    static ToolkitFactory factory;
    static ClickingSink sink;

    QApplication app(argc, argv);
    if (synth) {
        KVMaxMidiSetup setup;
        KVSynthOptions options;
        options.AudioDriver = QStringLiteral("file");
        options.FileName = QString::fromLocal8Bit(argv[2]);
        setup.Mapper = std::make_unique<KVSynthMidiPorts>(options);
        midi = std::make_unique<TMaxMidi>(std::move(setup));
    } else {
        midi = makeMemoryMidi({QStringLiteral("Out A")}).Midi;
    }
    factory.Midi = midi.get();
    factory.DBConnection = &settings;
    settings.Settings[QStringLiteral("MIDI_OUT")] = QStringLiteral("0");
    kvSetMessageSink(&sink);

    // Never freed, as the module's; held by a static, so that the leak check
    // of sanitizer builds sees it as kept, not lost.
    static TMidiDeviceManager* manager = new TMidiDeviceManager(&factory);
    QObject::connect(manager->GetDevicesForm(), &QObject::destroyed, [] {
        say(QCoreApplication::instance() ? "form freed while the application exists"
                                         : "form freed after the application");
    });
    manager->ShowDevicesDialog();
    if (!manager->GetDevicesForm()->Dialog() || manager->GetDevicesForm()->Dialog()->isVisible())
        return 2;
    say("dialog closed");
    if (synth) {
        MidiEvent chord[] = {midiEvent(0xFFFFFFFF, 0x90, 60, 127), midiEvent(0xFFFFFFFF, 0x90, 64, 127),
                             midiEvent(0xFFFFFFFF, 0x90, 67, 127)};
        manager->SendEvents(chord, 3, false);
        QThread::msleep(500);
    }
    if (!sink.Messages.isEmpty()) {
        say(qPrintable(sink.Messages.join(QLatin1Char('\n'))));
        return 3;
    }
    return 0;
}
