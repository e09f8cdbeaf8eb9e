// The MIDI output as every new user has it, for the tests of the windows
// that sound notes: the program's device layer over one in-memory port
// ("Out A"), no output chosen yet (empty settings), behind the real
// input/output controller; and the user who meets its question as it
// comes, in real windows: the message box "Please select default MIDI
// output device...", answered by its button or by Escape, then the devices
// window, cancelled by Escape or closed by Ok with the port chosen. What
// the user does while the message is shown (letting go of the mouse button
// that brought it) comes first. While it lives, messages and dialogs are
// the real ones. Its users link KVMidiDevUnits, KVAudCont, KVObjectsEx and
// KVMidiTestSupport.
#pragma once

#include <QAbstractButton>
#include <algorithm>
#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "fakedbconnect.h"
#include "fakefactory.h"
#include "iocontroller.h"
#include "kvmessages.h"
#include "mididevicemanager.h"
#include "miditestsupport.h"

class OutputQuestion : public QObject {
public:
    enum class Answer { Button, Escape };
    enum class Devices { Cancel, ChoosePort };
    struct Reply {
        Answer Message = Answer::Button;
        Devices Window = Devices::Cancel;
    };

    OutputQuestion()
    {
        midiTestApp();
        Made = makeMemoryMidi({QStringLiteral("Out A")});
        DeviceFactory.Midi = Made.Midi.get();
        DeviceFactory.DBConnection = &Settings;
        Manager = std::make_unique<TMidiDeviceManager>(&DeviceFactory);
        Controller = std::make_unique<TIOController>(&DeviceFactory, std::vector<TAbstrIODeviceManager*>{Manager.get()});
        PreviousSink = kvSetMessageSink(nullptr);
        qApp->installEventFilter(this);
    }
    ~OutputQuestion() override
    {
        qApp->removeEventFilter(this);
        kvSetMessageSink(PreviousSink);
        Controller.reset();
        Manager.reset();
        deliverPosted();
    }

    TAbstrIOController* IO() { return Controller.get(); }
    // The note messages (status 0x80 to 0x9F) the port was sent, in order.
    std::vector<MidiEvent> Notes() const
    {
        std::vector<MidiEvent> notes;
        for (const auto& sent : Made.Ports->SentTo(0))
            if ((sent.Event.Status & 0xE0) == 0x80)
                notes.push_back(sent.Event);
        return notes;
    }
    // The notes switched on and not switched off since (note on with
    // velocity 0 is an off).
    std::vector<int> StillSounding() const
    {
        std::vector<int> on;
        for (const MidiEvent& e : Notes()) {
            const int key = (e.Status & 0x0F) << 8 | e.Data1;
            on.erase(std::remove(on.begin(), on.end(), key), on.end());
            if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0)
                on.push_back(key);
        }
        return on;
    }
    bool HasOutput() const { return Manager->GetDevicesForm()->GetDefaultOutput() != nullptr; }

    // The ways a user meets the question of a press: letting go of the
    // mouse while the message is shown, or answering with the button held.
    struct Way {
        const char* name;
        Reply reply;
        bool letGoWhileAsked;
    };
    static std::vector<Way> Ways()
    {
        return {{"Ok, the devices cancelled", {Answer::Button, Devices::Cancel}, true},
                {"Escape, the devices cancelled", {Answer::Escape, Devices::Cancel}, true},
                {"Escape with the button held", {Answer::Escape, Devices::Cancel}, false},
                {"Ok, the port chosen", {Answer::Button, Devices::ChoosePort}, true}};
    }

    // A left press at `at` of the window `form` that may meet the question,
    // answered by `reply`; the user lets go while the message is shown when
    // `letGoWhileAsked`. LetGo then lets go, unless the user already has.
    void PressAt(QWidget* form, const QPoint& at, Reply reply, bool letGoWhileAsked)
    {
        PressWindow = form->windowHandle();
        PressPoint = at;
        LetGone = false;
        Replies = {reply};
        WhileAsked = nullptr;
        if (letGoWhileAsked)
            WhileAsked = [this] {
                QTest::mouseRelease(PressWindow, Qt::LeftButton, {}, PressPoint);
                LetGone = true;
            };
        QTest::mousePress(PressWindow, Qt::LeftButton, {}, PressPoint);
    }
    // A press of `control`: letting go while asked and answering by the
    // message's button, or answering by Escape with the button held; the
    // devices window is cancelled.
    void Press(QWidget* control, bool letGoWhileAsked)
    {
        PressAt(control->window(), control->mapTo(control->window(), control->rect().center()),
                {letGoWhileAsked ? Answer::Button : Answer::Escape, Devices::Cancel}, letGoWhileAsked);
    }
    void LetGo()
    {
        if (!LetGone)
            QTest::mouseRelease(PressWindow, Qt::LeftButton, {}, PressPoint);
        LetGone = true;
    }

    // The answers to the next questions, in order; then Reply{}.
    std::vector<Reply> Replies;
    // Done while the message is shown, before it is answered.
    std::function<void()> WhileAsked;
    QStringList Messages;  // the texts of the message boxes shown
    int DevicesShown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            Messages << box->text();
            const Reply reply = Next(false);
            const QPointer<QMessageBox> shown(box);
            // Inside the box's own event loop, as the user acts.
            QMetaObject::invokeMethod(
                this,
                [this, shown, reply] {
                    if (WhileAsked)
                        WhileAsked();
                    if (!shown)
                        return;
                    if (reply.Message == Answer::Escape)
                        QTest::keyClick(shown, Qt::Key_Escape);
                    else
                        QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
                },
                Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->inherits("TDevicesDialog")) {
            ++DevicesShown;
            const Reply reply = Next(true);
            const QPointer<QDialog> shown(dialog);
            QMetaObject::invokeMethod(
                this, [shown, reply] { if (shown) AnswerDevices(shown, reply.Window); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The reply to the message; the devices window takes the same one's.
    Reply Next(bool devices)
    {
        if (devices)
            return Current;
        Current = Replies.empty() ? Reply{} : Replies.front();
        if (!Replies.empty())
            Replies.erase(Replies.begin());
        return Current;
    }
    static void AnswerDevices(QDialog* dialog, Devices answer)
    {
        if (answer == Devices::Cancel) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto* tabs = dialog->findChild<QTabWidget*>();
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        auto* outputs = qobject_cast<QListWidget*>(tabs->currentWidget());
        QTest::mouseClick(outputs->viewport(), Qt::LeftButton, {}, outputs->visualItemRect(outputs->item(0)).center());
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QLatin1String("Ok"))
                QTest::mouseClick(b, Qt::LeftButton);
    }

    class TDeviceFactory : public FakeFactory {
    public:
        TMaxMidi* Midi = nullptr;
        TMaxMidi* GetMaxMidi() override { return Midi; }
    };

    MemoryMidi Made;
    FakeDBConnect Settings;
    TDeviceFactory DeviceFactory;
    std::unique_ptr<TMidiDeviceManager> Manager;
    std::unique_ptr<TIOController> Controller;
    KVMessageSink* PreviousSink = nullptr;
    Reply Current;
    QWindow* PressWindow = nullptr;
    QPoint PressPoint;
    bool LetGone = true;
};
