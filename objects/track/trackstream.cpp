// The note track's state block: written in the current layout 501, read in
// 501 and in the older layouts 500 and 402. A block comes from a project
// file, a preset or the undo buffer and may be damaged: it is parsed and
// checked completely before the track changes, and refused with a clear
// error when it does not fit.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "abstriodevice.h"
#include "ansitext.h"
#include "bytestream.h"
#include "kvtrackparts.h"
#include "trackparms.h"

namespace kvtrack {

namespace {

constexpr int kLayout500 = 500;
constexpr int kLayout402 = 402;
constexpr int kRecordBytes = 68;
constexpr int kNoteBytes = 20;
// Room kept behind the notes for their count and the instrument's record,
// which is written last: the block is then made in one allocation.
constexpr size_t kInstrumentReserve = 4096;
// Layout 402 has no "Accent": its first four records are those before it.
constexpr int kRecordsBeforeAccent = 4;

void writeRecord(KVByteWriter& w, const TVariablePropertiesEx& v)
{
    w.WriteI32(0);  // the writer's object reference, which no reader uses
    w.WriteI32(v.VariableIndex);
    w.WriteU32(v.Flags);
    w.WriteI32(v.Maximum);
    w.WriteI32(v.Minimum);
    w.WriteI32(v.High);
    w.WriteI32(v.Low);
    w.WriteI32(v.Value);
    w.WriteI32(v.PreviousValue);
    w.WriteI32(v.ChangeLimit);
    w.WriteI32(v.Step);
    w.WriteI32(v.SetHigh);
    w.WriteI32(v.SetLow);
    w.WriteI32(v.SetStart);
    w.WriteI32(v.SetChangeLimit);
    w.WriteI32(v.Reserved1);
    w.WriteI32(v.Reserved2);
}

TVariablePropertiesEx readRecord(KVByteReader& r)
{
    TVariablePropertiesEx v;
    r.ReadU32();  // the writer's object reference
    v.VariableIndex = r.ReadI32();
    v.Flags = r.ReadU32();
    v.Maximum = r.ReadI32();
    v.Minimum = r.ReadI32();
    v.High = r.ReadI32();
    v.Low = r.ReadI32();
    v.Value = r.ReadI32();
    v.PreviousValue = r.ReadI32();
    v.ChangeLimit = r.ReadI32();
    v.Step = r.ReadI32();
    v.SetHigh = r.ReadI32();
    v.SetLow = r.ReadI32();
    v.SetStart = r.ReadI32();
    v.SetChangeLimit = r.ReadI32();
    v.Reserved1 = r.ReadI32();
    v.Reserved2 = r.ReadI32();
    // The user's settings are the defaults a reset returns to.
    v.DefaultHigh = v.SetHigh;
    v.DefaultLow = v.SetLow;
    v.DefaultStart = v.SetStart;
    v.DefaultChangeLimit = v.SetChangeLimit;
    return v;
}

// The 20 bytes of a note, little-endian, put in place at `b`.
void putNote(unsigned char* b, const TMusicEvent& n)
{
    const auto put = [b](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    };
    put(0, uint32_t(n.Time), 4);
    put(4, uint32_t(n.Duration), 4);
    put(8, n.Channel, 2);
    put(10, n.Flags, 2);
    put(12, uint16_t(n.Pitch), 2);
    put(14, uint16_t(n.Volume), 2);
    put(16, uint16_t(n.Pressure), 2);
    put(18, uint16_t(n.Articulation), 2);
}

// The notes' records, filled in place in one buffer of their exact size and
// appended in one piece: a project of a million notes would otherwise make a
// million small appends, each checking and growing the block.
void writeNotes(KVByteWriter& w, const std::vector<TMusicEvent*>& notes)
{
    // Filled in place: the notes are the bulk of the block.
    unsigned char* at = w.Extend(int(std::min<size_t>(notes.size() * kNoteBytes, size_t(std::numeric_limits<int>::max()))));
    for (const TMusicEvent* note : notes) {
        putNote(at, *note);
        at += kNoteBytes;
    }
}

TMusicEvent readNote(KVByteReader& r)
{
    TMusicEvent n;
    n.Time = r.ReadI32();
    n.Duration = r.ReadI32();
    n.Channel = r.ReadU16();
    n.Flags = r.ReadU16();
    n.Pitch = r.ReadI16();
    n.Volume = r.ReadI16();
    n.Pressure = r.ReadI16();
    n.Articulation = r.ReadI16();
    return n;
}

bool bit(uint32_t word, int n)
{
    return (word >> n) & 1u;
}

}  // namespace

struct TTrackParms::TBlockContents {
    int32_t Version = 0;
    uint32_t Options = 0;
    CompMode Mode = cmReplace;
    uint8_t PitchMap = 0;
    int32_t SeedValue = 0;
    int16_t ChordMode = 0;
    bool UseGeneratedChords = false;
    std::vector<TVariablePropertiesEx> Records;
    QString RhythmText;
    std::vector<TMusicEvent> Notes;
    TKVInstrumentPart Instrument;

    bool Known() const
    {
        return Version == kTrackLayout || Version == kLayout500 || Version == kLayout402;
    }
};

int TTrackParms::SaveToStream(unsigned char** buffer, int flags) const
{
    auto settings = LockSettings();
    ResetVariables();
    const auto follow = [this](int n, bool on) { on ? SetOption(n) : ClearOption(n); };
    follow(opExtendRange, ExtendRange);
    follow(opTransposeRange, TransposeRange);
    follow(opWrapRange, WrapRange);
    follow(opDeleteOutliers, DeleteOutliers);
    follow(opArpBackward, ArpBackward);
    follow(opArpForward, ArpForward);

    KVByteWriter w;
    w.WriteI32(kTrackLayout);
    w.WriteU32(Options);
    w.WriteI32(int8_t(CompositionMode));
    w.WriteI32(int8_t(PitchMap));
    w.WriteI32(SeedValue);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI16(ChordMode);
    w.WriteU16(UseGeneratedChords ? 1 : 0);

    w.WriteI32(int32_t(Variables.size()));
    ResetVariables();
    for (const TVariablePropertiesEx* v : Variables)
        writeRecord(w, v ? *v : TVariablePropertiesEx());

    const QByteArray rhythm = kvToAnsi(RhythmText);
    if (rhythm.isEmpty()) {
        w.WriteI32(0);
    } else {
        w.WriteI32(int32_t(rhythm.size()) + 1);
        w.WriteBytes(rhythm);
        w.WriteU8(0);
    }

    {
        auto lock = LockNotes();
        if (flags & kSaveWithoutNotes) {
            w.WriteI32(0);
        } else {
            w.Reserve(int(std::min<size_t>(Notes.size() * kNoteBytes + kInstrumentReserve,
                                           size_t(std::numeric_limits<int>::max() / 2))));
            w.WriteI32(int32_t(Notes.size()));
            writeNotes(w, Notes);
        }
    }

    kvWriteInstrumentPart(w, Instrument);

    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TTrackParms::LoadFromStream(unsigned char* buffer, int size)
{
    TBlockContents block;
    ParseBlock(reinterpret_cast<const char*>(buffer), size, block);
    if (block.Known()) {
        auto settings = LockSettings();
        CommitBlock(block);
    }
}

void TTrackParms::ParseBlock(const char* data, int size, TBlockContents& out) const
{
    KVByteReader r(data, size);
    try {
        out.Version = r.ReadI32();
        if (!out.Known())
            return;  // another layout: the track stays as it is
        out.Options = r.ReadU32();
        // A mode word of 0, or one no mode has, reads as cmReplace.
        const uint8_t mode = uint8_t(r.ReadU32());
        out.Mode = mode >= cmReplace && mode <= cmOff ? CompMode(mode) : cmReplace;
        out.PitchMap = uint8_t(r.ReadU32());
        if (out.Version == kTrackLayout) {
            out.SeedValue = r.ReadI32();
            r.Skip(8);
            out.ChordMode = r.ReadI16();
            out.UseGeneratedChords = r.ReadU16() != 0;
        }

        const int32_t n = r.ReadCount(kRecordBytes);
        if (out.Version == kLayout402 && n < kRecordsBeforeAccent)
            throw EStreamError("a layout-402 block holds at least four variable records, this one " +
                               std::to_string(n));
        out.Records.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            out.Records.push_back(readRecord(r));

        const int32_t rhythmBytes = r.ReadI32();
        if (rhythmBytes > 0) {
            out.RhythmText = kvFromAnsiUpToZero(r.ReadBytes(rhythmBytes));
        }

        const int32_t m = r.ReadCount(kNoteBytes);
        out.Notes.reserve(size_t(m));
        for (int32_t i = 0; i < m; ++i)
            out.Notes.push_back(readNote(r));

        // A block that ends right after its notes was written by a track
        // without an instrument.
        kvReadInstrumentPart(r, out.Instrument);
    } catch (const EStreamError& e) {
        throw EStreamError("The note track's state block (layout " + std::to_string(out.Version) +
                           ") is damaged and was not read: " + e.what());
    }
}

// Everything that can fail (allocation, the new instrument) happens before
// the first field of the track changes.
void TTrackParms::CommitBlock(TBlockContents& block)
{
    const bool old402 = block.Version == kLayout402;
    const size_t recordCount = block.Records.size() + (old402 ? 1 : 0);

    std::vector<std::unique_ptr<TVariablePropertiesEx>> records;
    records.reserve(recordCount);
    for (size_t i = 0; i < block.Records.size(); ++i) {
        if (old402 && i == size_t(kRecordsBeforeAccent)) {
            std::unique_ptr<TVariablePropertiesEx> accent(NewVariable(tvAccent));
            accent->VariableIndex = RegisterTrackVariable(tvAccent);
            records.push_back(std::move(accent));
        }
        auto record = std::make_unique<TVariablePropertiesEx>(block.Records[i]);
        record->Owner = this;
        // The stored engine index is that of the run that wrote the block;
        // this run may have given the name another. A record is named by its
        // place in the track's order, "Accent" already counted in for 402.
        const int place = int(records.size());
        if (place < kTrackVariableCount)
            record->VariableIndex = RegisterTrackVariable(place);
        // The limits of a 402 block's records are those stored in it.
        if (!old402)
            SetVariableLimits(int(i), *record);
        records.push_back(std::move(record));
    }
    if (old402 && block.Records.size() == size_t(kRecordsBeforeAccent)) {
        std::unique_ptr<TVariablePropertiesEx> accent(NewVariable(tvAccent));
        accent->VariableIndex = RegisterTrackVariable(tvAccent);
        records.push_back(std::move(accent));
    }
    std::vector<TVariablePropertiesEx*> variables;
    variables.reserve(records.size());

    std::vector<std::unique_ptr<TMusicEvent>> notes;
    notes.reserve(block.Notes.size());
    for (const TMusicEvent& n : block.Notes)
        notes.push_back(std::make_unique<TMusicEvent>(n));

    // A track without an instrument gets one of the stored device; one of
    // another device is replaced. Without a controller, or when it makes
    // none, the track keeps what it has.
    std::unique_ptr<TAbstrInstrument> replacement(kvInstrumentForPart(block.Instrument, Instrument, d_factory));

    auto lock = LockNotes();
    Notes.reserve(Notes.size() + notes.size());

    Options = block.Options;
    ExtendRange = bit(Options, opExtendRange);
    TransposeRange = bit(Options, opTransposeRange);
    WrapRange = bit(Options, opWrapRange);
    DeleteOutliers = bit(Options, opDeleteOutliers);
    if (block.Version == kTrackLayout) {
        ArpBackward = bit(Options, opArpBackward);
        ArpForward = bit(Options, opArpForward);
    }
    if (!TransposeRange && !WrapRange && !DeleteOutliers)
        ExtendRange = true;
    CompositionMode = block.Mode;
    PitchMap = block.PitchMap;
    SeedValue = block.Version == kTrackLayout ? block.SeedValue : 0;
    if (block.Version == kTrackLayout) {
        ChordMode = block.ChordMode;
        UseGeneratedChords = block.UseGeneratedChords;
    }

    FreeVariables();
    for (auto& record : records)
        variables.push_back(record.release());
    Variables.swap(variables);

    RhythmText = block.RhythmText;

    for (auto& note : notes)
        Notes.push_back(note.release());
    ForgetNoteOrder();
    lock.unlock();

    kvApplyInstrumentPart(*this, block.Instrument, replacement.release());
}

}  // namespace kvtrack
