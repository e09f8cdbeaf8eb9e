// The tool's commands over the factory and the engine. Each returns the
// process's exit code: 0 when it did what was asked, 1 when it failed (after
// saying why on stderr).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "kvmessages.h"

#include <memory>

class TAbstrCompositionEngine;
class TAbstrFactory;
class KVMemoryMidiPorts;
class TMaxMidi;
class TAbstrMusicObject;

// Whatever the system would show in a message box goes to stderr; the tool
// counts the messages, so that a failure reported that way fails the command.
// A notice, which only informs, is written and not counted.
class TToolSink : public KVMessageSink {
public:
    int Shown = 0;
    // Fills and closes a dialog the command expects; without it every
    // dialog counts as cancelled.
    std::function<int(QDialog*)> Answer;
    void ShowMessage(const QString& text) override;
    void ShowNotice(const QString& text) override;
    void Beep() override {}
    int Ask(const QString& text, const QStringList& buttons) override;
    int ExecModal(QDialog* dialog) override;
};

struct TToolContext {
    TAbstrFactory* Factory = nullptr;
    TAbstrCompositionEngine* Engine = nullptr;
    TToolSink* Sink = nullptr;
    // The memory toolkit of a record run, null otherwise.
    TMaxMidi* MaxMidi = nullptr;
    KVMemoryMidiPorts* Ports = nullptr;
};

// Says why the tool fails, on stderr; returns 1.
int kvToolFail(const QString& text);
// A project or MIDI file opened by the factory; null after saying why.
std::unique_ptr<TAbstrMusicObject> kvToolOpen(const TToolContext& context, const QString& path);
// Written by the writer the extension picks; 0, or 1 after saying why.
int kvToolSave(const TToolContext& context, TAbstrMusicObject* root, const QString& path);

int CommandNew(const TToolContext& context, const QStringList& arguments);
int CommandInfo(const TToolContext& context, const QStringList& arguments);
int CommandCompose(const TToolContext& context, const QStringList& arguments);
int CommandConvert(const TToolContext& context, const QStringList& arguments);
int CommandRecord(const TToolContext& context, const QStringList& arguments);
int CommandPaste(const TToolContext& context, const QStringList& arguments);
