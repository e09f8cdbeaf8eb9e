/*
 * Encodes and decodes the record blobs with KVByteWriter and KVByteReader. Each reader returns
 * Empty for a zero-length blob and rejects lengths outside its bounds. It then reads into a local
 * value and assigns or appends it only after every read has succeeded. Group steps have two views:
 * ComputeStepWords derives each step word from per-step levels, and RebuildStepLevels walks the
 * words to get levels again. ChordsText and ParseChordsText convert chord lists to and from the
 * ";"-separated text.
 */
#include "repositoryblobs.h"

#include <QStringList>
#include <iterator>

#include "bytestream.h"
#include "chordevent.h"
#include "groupstep.h"

QByteArray WriteCadenceBlob(const TCadenceChords& chords)
{
    KVByteWriter w;
    w.WriteI16(CadenceBlobVersion);
    w.WriteU16(uint16_t(chords.Masks.size()));
    // Missing durations are filled with 1, and durations beyond the number of masks are dropped.
    // For example, 3 masks and 1 duration write the durations d0, 1, 1.
    for (size_t i = 0; i < chords.Masks.size(); ++i) {
        w.WriteI32(chords.Masks[i]);
        w.WriteI32(i < chords.Durations.size() ? chords.Durations[i] : 1);
    }
    return w.Data();
}

TBlobRead ReadCadenceBlob(const QByteArray& blob, TCadenceChords& chords, int* version)
{
    if (blob.isEmpty())
        return TBlobRead::Empty;
    // Four bytes is the smallest blob that holds the version and the count.
    if (blob.size() < 4 || blob.size() > LargestCadenceBlob)
        return TBlobRead::Damaged;
    KVByteReader r(blob);
    const int16_t stored = r.ReadI16();
    if (version)
        *version = stored;
    TCadenceChords read;
    // A blob of another version still returns Read, but with no chords. In that case the count is
    // never read.
    if (stored == CadenceBlobVersion) {
        const int count = r.ReadU16();
        // Each chord takes 8 bytes. For example, a count of 3 needs 24 bytes after the 4-byte
        // header, so a blob of 28 bytes or more passes.
        if (r.Remaining() < 8 * count)
            return TBlobRead::Damaged;
        for (int i = 0; i < count; ++i) {
            read.Masks.push_back(r.ReadI32());
            read.Durations.push_back(r.ReadI32());
        }
    }
    chords = std::move(read);
    return TBlobRead::Read;
}

QByteArray WriteGroupBlob(const TGroupPattern& group)
{
    // There is no version word. Length, range and first level come first, followed by one word per
    // step.
    KVByteWriter w;
    w.WriteI32(int32_t(group.Steps.size()));
    w.WriteI32(group.Range);
    w.WriteI32(group.FirstLevel);
    for (int32_t word : group.Steps)
        w.WriteI32(word);
    return w.Data();
}

TBlobRead ReadGroupBlob(const QByteArray& blob, TGroupPattern& group)
{
    if (blob.isEmpty())
        return TBlobRead::Empty;
    // The 12-byte header is the minimum. The largest blob is 12 + 4 × 24 = 108 bytes.
    if (blob.size() < 12 || blob.size() > LargestGroupBlob)
        return TBlobRead::Damaged;
    KVByteReader r(blob);
    const int32_t length = r.ReadI32();
    TGroupPattern read;
    read.Range = r.ReadI32();
    read.FirstLevel = r.ReadI32();
    // Length and range are checked, along with the bytes left, before any step is read, so the
    // loop cannot overrun. FirstLevel is kept as stored.
    if (length < GroupMinSize || length > GroupMaxSize || read.Range < GroupMinSize || read.Range > GroupMaxSize ||
        r.Remaining() < 4 * length)
        return TBlobRead::Damaged;
    for (int i = 0; i < length; ++i)
        read.Steps.push_back(r.ReadI32());
    group = std::move(read);
    return TBlobRead::Read;
}

int32_t DefaultStepWord() { return SetFlags(SetPitchValue(SetDurationValue(0, 1), 0), gsNoteStart | gsNoteEnd); }

// A note is the run of steps up to and including one that has gsNoteEnd. Its distance is the
// previous note's level minus the level at its end step; a negative distance sets gsStepDown. For
// example, with levels [1, 1, 3] and gsNoteEnd on steps 0 and 2, step 0 gets gsFirstNote, pitch 0
// and duration 1. Steps 1 and 2 then get gsStepDown, pitch 2 and duration 2.
void ComputeStepWords(std::vector<int32_t>& steps, const std::vector<int32_t>& levels)
{
    // Does nothing when there are no steps or fewer levels than steps. Steps after the last
    // gsNoteEnd are left unchanged.
    if (steps.empty() || levels.size() < steps.size())
        return;
    // The first note is measured against the first step's level.
    int32_t previous = levels[0];
    size_t first = 0;  // the first step not yet given its attributes
    bool firstNote = true;
    // The run counts the current note's steps: 1 for the end step plus one for every step before
    // it.
    int run = 1;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (!IsSet(steps[i], gsNoteEnd)) {
            ++run;
            continue;
        }
        const int32_t distance = previous - levels[i];
        previous = levels[i];
        for (size_t k = first; k <= i; ++k) {
            int32_t word = firstNote ? SetFlags(steps[k], gsFirstNote) : ClearFlags(steps[k], gsFirstNote);
            word = distance < 0 ? SetFlags(word, gsStepDown) : ClearFlags(word, gsStepDown);
            word = SetPitchValue(word, int16_t(distance < 0 ? -distance : distance));
            steps[k] = SetDurationValue(word, int16_t(run));
        }
        first = i + 1;
        firstNote = false;
        run = 1;
    }
}

// The level changes only at steps that have gsNoteStart. It goes down by the pitch value, or up by
// it when gsStepDown is set. For example, at level 1, a note start with pitch 2 and gsStepDown
// moves to level 3, and the following steps stay at 3.
std::vector<int32_t> RebuildStepLevels(const std::vector<int32_t>& steps, int32_t firstLevel)
{
    std::vector<int32_t> levels;
    int32_t level = firstLevel;
    for (int32_t word : steps) {
        if (IsSet(word, gsNoteStart))
            level -= (IsSet(word, gsStepDown) ? -1 : 1) * GetPitchValue(word);
        levels.push_back(level);
    }
    return levels;
}

QByteArray WriteProgressionBlob(const TChordEventList& chords)
{
    KVByteWriter w;
    w.WriteI32(ProgressionBlobVersion);
    w.WriteI32(int32_t(chords.size()));
    for (const TCEChordEvent* chord : chords)
        kvWriteChordEvent(w, *chord);
    return w.Data();
}

// Appends to chords instead of replacing them. A short or inconsistent blob is detected through
// the EStreamError the reader throws.
TBlobRead ReadProgressionBlob(const QByteArray& blob, TChordEventList& chords)
{
    if (blob.isEmpty())
        return TBlobRead::Empty;
    if (blob.size() > LargestProgressionBlob)
        return TBlobRead::Damaged;
    TChordEventList read;
    try {
        KVByteReader r(blob);
        r.ReadI32();  // the version word: any value is accepted
        // ReadCount is given the smallest size of one chord record to weigh the count against the
        // bytes left.
        const int32_t count = r.ReadCount(kvChordEventMinBytes);
        for (int32_t i = 0; i < count; ++i)
            read.push_back(kvReadChordEvent(r));
    } catch (const EStreamError&) {
        // Events read before the failure are freed, so chords is left unchanged.
        for (TCEChordEvent* chord : read)
            kvFreeEvent(chord);
        return TBlobRead::Damaged;
    }
    chords.insert(chords.end(), read.begin(), read.end());
    return TBlobRead::Read;
}

// Looks up an exact tick count. For example, 240 ticks with 3 beats gives "3/4", and any tick
// count not in the table gives "---".
QString TimeSigText(int ticksPerBeat, int beatsPerMeasure)
{
    const struct {
        int ticks;
        const char* suffix;
    } suffixes[] = {{60, "/16"}, {120, "/8"}, {240, "/4"}, {480, "/2"}, {960, "/1"}};
    for (const auto& s : suffixes)
        if (s.ticks == ticksPerBeat)
            return QString::number(beatsPerMeasure) + QLatin1String(s.suffix);
    return QStringLiteral("---");
}

QString KeySigText(int keySignature)
{
    // The composition gives flat keys as negative counts; the table knows
    // only sharps and minor keys, so those read "None" as they always have.
    static const char* const keys[] = {"C Maj", "G Maj", "D Maj", "A Maj", "E Maj", "B Maj", "F# Maj", "C# Maj",
                                       "A min", "E min", "B min", "F# min", "C# min", "G# min", "D# min", "A# min"};
    // Negative values, such as flat keys, and values of 16 or more give "None". For example, 9
    // gives "E min".
    if (keySignature < 0 || keySignature >= int(std::size(keys)))
        return QStringLiteral("None");
    return QString::fromLatin1(keys[keySignature]);
}

QByteArray WriteThemeBlob(const TTheme& theme)
{
    KVByteWriter w;
    w.WriteI32(ThemeBlobVersion);
    // Always written as 0; ReadThemeBlob skips it.
    w.WriteI32(0);
    w.WriteI32(theme.KeySignature);
    w.WriteI32(theme.BaseDuration);
    w.WriteI32(int32_t(theme.Tracks.size()));
    for (const std::vector<TThemeNote>& track : theme.Tracks) {
        w.WriteI32(int32_t(track.size()));
        for (const TThemeNote& n : track) {
            w.WriteI32(n.Time);
            w.WriteI32(n.Duration);
            w.WriteU8(n.Status);
            w.WriteU8(n.Note);
            w.WriteU8(n.Velocity);
            w.WriteU8(n.Articulation);
        }
    }
    return w.Data();
}

TBlobRead ReadThemeBlob(const QByteArray& blob, TTheme& theme)
{
    if (blob.isEmpty())
        return TBlobRead::Empty;
    if (blob.size() > LargestThemeBlob)
        return TBlobRead::Damaged;
    TTheme read;
    try {
        KVByteReader r(blob);
        r.ReadI32();  // version
        r.ReadI32();
        read.KeySignature = r.ReadI32();
        read.BaseDuration = r.ReadI32();
        // A track takes at least 4 bytes, for its note count, and a note takes 12 bytes. These are
        // the smallest sizes ReadCount is given.
        const int32_t tracks = r.ReadCount(4);
        for (int32_t t = 0; t < tracks; ++t) {
            const int32_t notes = r.ReadCount(12);
            std::vector<TThemeNote> track;
            for (int32_t i = 0; i < notes; ++i) {
                TThemeNote n;
                n.Time = r.ReadI32();
                n.Duration = r.ReadI32();
                n.Status = r.ReadU8();
                n.Note = r.ReadU8();
                n.Velocity = r.ReadU8();
                n.Articulation = r.ReadU8();
                track.push_back(n);
            }
            read.Tracks.push_back(std::move(track));
        }
    } catch (const EStreamError&) {
        // Tracks read before the failure are dropped, and theme keeps its old value.
        return TBlobRead::Damaged;
    }
    theme = std::move(read);
    return TBlobRead::Read;
}

// Writes the same form that ParseChordsText reads. The name goes last, so any commas in it survive
// the round trip.
QString ChordsText(const TChordEventList& chords)
{
    QStringList items;
    for (const TCEChordEvent* c : chords)
        items << QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
                     .arg(c->Time)
                     .arg(c->Duration)
                     .arg(c->ChordID)
                     .arg(c->ScaleID)
                     .arg(c->ScaleRoot)
                     .arg(c->ChordRoot)
                     .arg(c->AltBass)
                     .arg(c->Name());
    return items.join(QStringLiteral(";"));
}

bool ParseChordsText(const QString& text, TChordEventList& chords, QString& error)
{
    TChordEventList parsed;
    // Empty items are skipped, so ";;" or a trailing ";" adds nothing. Empty text returns true
    // with no chords.
    const QStringList items = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList fields = item.split(QLatin1Char(','));
        // At least 8 fields are required, and the first seven must be integers. The name is
        // everything after the seventh comma, untrimmed. For example, "0,480,1,2,60,0,-1,C maj,
        // add9" has the name "C maj, add9".
        bool ok = fields.size() >= 8;
        int32_t values[7] = {};
        for (int f = 0; ok && f < 7; ++f)
            values[f] = fields[f].trimmed().toInt(&ok);
        // ScaleRoot, ChordRoot and AltBass are stored in 16-bit fields, so values outside the
        // int16 range reject the item.
        const bool fits16 = ok && [&] {
            for (int f = 4; f < 7; ++f)
                if (values[f] < INT16_MIN || values[f] > INT16_MAX)
                    return false;
            return true;
        }();
        if (!fits16) {
            error = QStringLiteral("\"%1\" is not Time,Duration,ChordID,ScaleID,ScaleRoot,ChordRoot,AltBass,Name")
                        .arg(item.left(100));
            // All or nothing: events already made from earlier items are freed, and chords is not
            // touched.
            for (TCEChordEvent* c : parsed)
                kvFreeEvent(c);
            return false;
        }
        TCEChordEvent fields7;
        fields7.Time = values[0];
        fields7.Duration = values[1];
        fields7.ChordID = values[2];
        fields7.ScaleID = values[3];
        fields7.ScaleRoot = int16_t(values[4]);
        fields7.ChordRoot = int16_t(values[5]);
        fields7.AltBass = int16_t(values[6]);
        parsed.push_back(kvNewChordEvent(fields7, fields.mid(7).join(QLatin1Char(','))));
    }
    chords.insert(chords.end(), parsed.begin(), parsed.end());
    return true;
}
