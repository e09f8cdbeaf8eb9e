// The attractor mapping core: see kvattractoralgo.h.
#include "kvattractoralgo.h"

#include <set>
#include <string>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvgrouptargets.h"

namespace {

// The text up to the first zero of `length` bytes (a length of 0 is no
// text, where the block text's reader refuses it).
QString readName(KVByteReader& r, int32_t length)
{
    return kvFromAnsiUpToZero(r.ReadBytes(length));
}


// -1 when there is no factory or engine, as ReplaceControlVariables does.
int registerVariable(const QString& name)
{
    TAbstrCompositionEngine* engine =
        TKVParameters::d_factory ? TKVParameters::d_factory->GetCompositionEngine() : nullptr;
    return engine ? engine->RegisterVariable(name) : -1;
}

}  // namespace

// The parsed contents of a saved block, filled completely by ParseBlock before LoadFromStream
// changes any member. Fields a layout lacks keep their defaults: the new layout has no per-entry
// Mapping, and the old one has no Rows, Columns or Matrix.
struct TKVAttractorAlgo::TBlock {
    struct TEntry {
        QString Name;
        int32_t Mapping = 0;
        bool Selected = false;
    };
    int32_t Version = 0;
    int32_t Seed = 0;
    bool Advance = true;
    std::vector<TEntry> Entries;
    int32_t Rows = 0, Columns = 0;
    QByteArray Matrix;
    QString PicturePath;
    QString AttractorName;
    float StartX = 0.5f, StartY = 0.5f;
    int16_t Density = 3;
    bool HasAttractor = false;
    QByteArray AttractorBlock;
};

// Takes ownership of the attractor. It may be null, and PreCompose, Compose, WriteBlock and
// LoadFromStream each check for that.
TKVAttractorAlgo::TKVAttractorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags,
                                   std::unique_ptr<TAttractor> attractor)
    : TKVAlgoParameters(factory, parmTypeID, parmTypeFlags), Attractor(std::move(attractor))
{
}

TKVAttractorAlgo::~TKVAttractorAlgo()
{
    // The form works on the attractor: it goes first.
    if (EditorForm) {
        EditorForm->close();
        delete EditorForm.data();
    }
}

int TKVAttractorAlgo::GetControlVariableIndex(int index) const
{
    // Out of range gives -1 here instead of the exception Entry throws.
    if (index < 0 || size_t(index) >= ControlVariables.size())
        return -1;
    return ControlVariables[size_t(index)]->VariableIndex;
}

void TKVAttractorAlgo::CollectTracks() const
{
    TAbstrMusicObject* parent = Owner ? Owner->GetParent() : nullptr;
    if (!parent)
        return;
    TParametersVector tracks;
    // Only objects whose flags carry obfSelectedOnly are kept. Their order matters: a saved
    // matrix's row r belongs to Tracks[r].
    parent->CollectParameters(tracks, obfSelectedOnly);
    Tracks.clear();
    for (TAbstrParameters* track : tracks)
        if (track && (track->GetParmTypeFlags() & obfSelectedOnly))
            Tracks.push_back(track);
}

// Unlike the base class, this lists only the variables of the selected tracks. It still only
// appends, and registerVariable may give -1.
void TKVAttractorAlgo::CreateControlVariablesList() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!Owner || !Owner->GetParent())
        return;
    CollectTracks();
    for (TAbstrParameters* track : Tracks) {
        const int count = track->GetVariableCount();
        for (int i = 0; i < count; ++i) {
            const QString& name = track->GetVariableName(i);
            bool listed = false;
            for (const auto& entry : ControlVariables)
                listed = listed || entry->Name.compare(name, Qt::CaseInsensitive) == 0;
            if (listed)
                continue;
            auto entry = std::make_unique<TControlVariable>();
            entry->Name = name;
            entry->VariableIndex = registerVariable(name);
            ControlVariables.push_back(std::move(entry));
        }
    }
}

void TKVAttractorAlgo::SetMapping(const TMapping& mapping)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Mapping = mapping;
    // Records each mapped track's current serial, so PruneMapping can later tell whether the same
    // track is still present.
    MappedSerials.clear();
    for (const auto& channel : Mapping)
        MappedSerials[channel.first.second] = kvParametersSerial(channel.first.second);
}

void TKVAttractorAlgo::RekeyPendingRows() const
{
    // An old-layout block has no matrix. Each selected entry's stored Mapping word plus 1 becomes
    // the code for every track holding the variable; for example, Mapping 2 gives code 3 on each
    // such track.
    if (PendingRows.empty() && PendingOldLayout) {
        for (const auto& entry : ControlVariables) {
            if (!entry->Selected)
                continue;
            for (TAbstrParameters* track : Tracks)
                if (track->VariableExists(entry->VariableIndex))
                    Mapping[{entry->VariableIndex, track}] = entry->Mapping + 1;
        }
    } else {
        // Row r goes to Tracks[r]; rows beyond the current track count are dropped.
        for (const auto& pending : PendingRows)
            if (pending.first.second < int(Tracks.size()))
                Mapping[{pending.first.first, Tracks[size_t(pending.first.second)]}] = pending.second;
    }
    for (const auto& channel : Mapping)
        MappedSerials[channel.first.second] = kvParametersSerial(channel.first.second);
    // Clearing the pending state makes the rekeying happen once per loaded block.
    PendingRows.clear();
    PendingRowCount = 0;
    PendingOldLayout = false;
    RowsPending = false;
}

void TKVAttractorAlgo::SynchroniseMapping() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Drops the entries no collected track uses; erase returns the next iterator, so none is
    // skipped.
    for (auto it = ControlVariables.begin(); it != ControlVariables.end();) {
        bool used = false;
        for (TAbstrParameters* track : Tracks)
            used = used || track->VariableExists((*it)->VariableIndex);
        it = used ? it + 1 : ControlVariables.erase(it);
    }
    // With no tracks yet the rows stay pending, and WriteBlock keeps writing them as read.
    if (RowsPending && !Tracks.empty())
        RekeyPendingRows();
}

void TKVAttractorAlgo::PruneMapping() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TKVPresentTargets present(Tracks.begin(), Tracks.end());
    std::set<const TAbstrParameters*> mapped;
    // Each mapped track is judged by kvTargetFate. On Keep its channels stay; otherwise they are
    // all removed, and on Park they are also kept aside in ParkedChannels to be restored later.
    for (const auto& channel : Mapping)
        mapped.insert(channel.first.second);
    for (const TAbstrParameters* track : mapped) {
        const auto known = MappedSerials.find(track);
        // A track without a recorded serial goes in as 0. The serial is passed as a variable, and
        // its value after the call is what gets recorded.
        uint64_t serial = known == MappedSerials.end() ? 0 : known->second;
        const TKVTargetFate fate = kvTargetFate(present, track, serial);
        if (fate == TKVTargetFate::Keep) {
            MappedSerials[track] = serial;
            continue;
        }
        TParkedChannels parked{track, serial, {}};
        for (auto it = Mapping.begin(); it != Mapping.end();) {
            if (it->first.second != track) {
                ++it;
                continue;
            }
            parked.Channels.emplace_back(it->first.first, it->second);
            it = Mapping.erase(it);
        }
        MappedSerials.erase(track);
        if (fate == TKVTargetFate::Park)
            ParkedChannels.push_back(std::move(parked));
    }
    // Parked tracks are judged again. Those still parked wait, those kept get their channels back,
    // and any other fate discards them.
    for (auto it = ParkedChannels.begin(); it != ParkedChannels.end();) {
        uint64_t serial = it->Serial;
        const TKVTargetFate fate = kvTargetFate(present, it->Track, serial);
        if (fate == TKVTargetFate::Park) {
            ++it;
            continue;
        }
        if (fate == TKVTargetFate::Keep) {
            // A channel made for the pair meanwhile stays.
            for (const auto& [variable, code] : it->Channels)
                Mapping.emplace(TMappingKey{variable, it->Track}, code);
            MappedSerials[it->Track] = serial;
        }
        it = ParkedChannels.erase(it);
    }
}

void TKVAttractorAlgo::FollowTracks() const
{
    // Used for structure changes and saving: it re-collects the tracks, places pending rows and
    // prunes, but never touches the variable list.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!Owner || !Owner->GetParent())
        return;
    CollectTracks();
    if (RowsPending && !Tracks.empty())
        RekeyPendingRows();
    PruneMapping();
}

int TKVAttractorAlgo::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // The base class first appends new names, then the tracks and channels follow the tree.
    const int answer = TKVAlgoParameters::Signal(event, value);
    if (event == TAMOCodes::amoStructureChanged)
        FollowTracks();
    return answer;
}

void TKVAttractorAlgo::SetOwner(TAbstrMusicObject* owner)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TKVAlgoParameters::SetOwner(owner);
    if (!Owner)
        Tracks.clear();
}

TAbstrParameters::CompState TKVAttractorAlgo::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Order matters: new names are listed, unused entries dropped and pending rows placed before
    // pruning, so the pruning sees the current tracks. The attractor then restarts from LastSeed.
    const CompState state = TKVAlgoParameters::PreCompose(env, start, end);
    CreateControlVariablesList();
    SynchroniseMapping();
    PruneMapping();
    if (Attractor) {
        Attractor->Initialize();
        Attractor->KVRandomSeed(LastSeed);
    }
    return state;
}

TAbstrParameters::CompState TKVAttractorAlgo::Compose(TAbstrCompEnvironment& env, int time)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // When inactive or without an attractor, no variable is claimed and the walk does not move.
    if (CompositionState == csActive && Attractor) {
        TKVAlgoParameters::Compose(env, time);
        AdvanceWalk();
    }
    return CompositionState;
}

void TKVAttractorAlgo::ShowEditor()
{
    // The form is built once; the variable list is refreshed just before. If no form comes back,
    // the base editor is not shown either.
    if (!EditorForm) {
        CreateControlVariablesList();
        SynchroniseMapping();
        QWidget* form = NewEditorForm();
        if (!form)
            return;
        // Closing the form deletes it.
        form->setAttribute(Qt::WA_DeleteOnClose);
        EditorForm = form;
    }
    TKVAlgoParameters::ShowEditor();
}

double TKVAttractorAlgo::UnitPosition(double value, double minimum, double& range)
{
    // A zero range is replaced by 1 through the reference, so the caller's range changes too. The
    // result is clamped to 0..1, and NaN gives 0; for example, value 5, minimum 0, range 10 gives
    // 0.5, and value 15 gives 1.
    if (range == 0)
        range = 1.0;
    const double u = (value - minimum) / range;
    if (!(u >= 0))
        return 0;
    return u > 1 ? 1 : u;
}

bool TKVAttractorAlgo::FindChannel(const TVariableProperties& v, int& code) const
{
    // Checked before taking the lock: a just-reset variable never gets a channel.
    if (v.Flags & vfJustReset)
        return false;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // A channel is keyed by the variable index and the parameters object that owns the variable.
    const auto it = Mapping.find({v.VariableIndex, v.Owner});
    if (it == Mapping.end())
        return false;
    code = it->second;
    return true;
}

int TKVAttractorAlgo::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The rows are the tracks as the tree holds them now, not as the last
    // composition found them.
    FollowTracks();
    KVByteWriter w;
    WriteBlock(w);
    // A null buffer still builds the block, so only its size is returned.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TKVAttractorAlgo::WriteBlock(KVByteWriter& w) const
{
    // Assignments of an older block that no track has received yet can only
    // be kept in that block's own layout.
    const bool oldLayout = RowsPending && PendingOldLayout;
    // The version word, then three zero words that ParseBlock skips.
    w.WriteI32(oldLayout ? kOldLayout : kLayout);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(SeedValue);
    kvWriteBlockFlag(w, AdvancePerRequest);
    w.WriteI32(int32_t(ControlVariables.size()));
    for (const auto& entry : ControlVariables) {
        kvWriteBlockText(w, entry->Name);
        // Only the old layout stores a mapping word per entry; the new one stores the matrix below
        // instead.
        if (oldLayout)
            w.WriteI32(entry->Mapping);
        kvWriteBlockFlag(w, entry->Selected);
    }
    if (!oldLayout) {
        // Rows read from a block and not yet given to tracks stay as read.
        const bool pending = RowsPending;
        // One byte per row and entry. While rows are pending, row r is looked up in PendingRows by
        // its number; otherwise it is looked up in Mapping by Tracks[r]. A missing channel writes
        // 0.
        const int rows = pending ? PendingRowCount : int(Tracks.size());
        w.WriteI32(rows);
        w.WriteI32(int32_t(ControlVariables.size()));
        for (int r = 0; r < rows; ++r)
            for (const auto& entry : ControlVariables) {
                int code = 0;
                if (pending) {
                    const auto it = PendingRows.find({entry->VariableIndex, r});
                    code = it == PendingRows.end() ? 0 : it->second;
                } else {
                    const auto it = Mapping.find({entry->VariableIndex, Tracks[size_t(r)]});
                    code = it == Mapping.end() ? 0 : it->second;
                }
                w.WriteU8(uint8_t(code));
            }
    }
    if (HasPicture()) {
        const QByteArray path = GetPicturePath().toLocal8Bit();
        // The length counts a terminating zero. An empty path writes 1 and no bytes, which
        // ParseBlock reads as no path.
        w.WriteI32(int32_t(path.size()) + 1);
        if (!path.isEmpty()) {
            w.WriteBytes(path);
            w.WriteU8(0);
        }
    }
    kvWriteBlockText(w, Attractor ? Attractor->GetName() : QString());
    w.WriteFloat(Attractor ? Attractor->StartX() : 0.5f);
    w.WriteFloat(Attractor ? Attractor->StartY() : 0.5f);
    w.WriteI32(DisplayDensity);
    // The marker is written only with a picture, matching ParseBlock, which reads it only then.
    if (HasPicture())
        w.WriteI32(kAttractorMarker);
    if (Attractor)
        Attractor->SaveToStream(w);
}

void TKVAttractorAlgo::ParseBlock(KVByteReader& r, TBlock& b) const
{
    // The version was already read by LoadFromStream; the three zero words follow it.
    r.Skip(12);
    b.Seed = r.ReadI32();
    b.Advance = kvReadBlockFlag(r);
    const bool old = b.Version == kOldLayout;
    // Smallest entry: a length, one zero byte, (a mapping word,) the flag.
    const int32_t n = r.ReadCount(old ? 10 : 6);
    b.Entries.resize(size_t(n));
    for (auto& entry : b.Entries) {
        entry.Name = readName(r, r.ReadCount(1));
        if (old)
            entry.Mapping = r.ReadI32();
        entry.Selected = kvReadBlockFlag(r);
    }
    if (!old) {
        b.Rows = r.ReadCount(0);
        b.Columns = r.ReadCount(0);
        // Checked before reading: for example, 3 rows x 4 columns need 12 bytes left in the block.
        const int64_t cells = int64_t(b.Rows) * int64_t(b.Columns);
        if (cells > r.Remaining())
            throw EStreamError("a channel matrix of " + std::to_string(b.Rows) + " x " +
                               std::to_string(b.Columns) + " exceeds the block");
        // Every entry has its column. The rows of a narrower matrix would be
        // written back as wide as the entries, a block growing with rows x
        // entries, far beyond the one read.
        if (cells > 0 && b.Columns < n)
            throw EStreamError("a channel matrix of " + std::to_string(b.Columns) + " columns for " +
                               std::to_string(n) + " variables");
        b.Matrix = r.ReadBytes(int(cells));
        // Columns past the entries may hold only zeros. For example, with 2 entries and 3 columns,
        // cell 5 (column 2) must be 0.
        for (int64_t i = 0; i < cells; ++i)
            if (b.Matrix[int(i)] != 0 && i % b.Columns >= n)
                throw EStreamError("a channel code in column " + std::to_string(i % b.Columns) +
                                   " beyond the " + std::to_string(n) + " variables (out of range)");
    }
    if (HasPicture()) {
        const int32_t length = r.ReadCount(0);
        // A length of 0 or 1 leaves the path empty; otherwise the text runs up to the first zero.
        if (length > 1)
            b.PicturePath = QString::fromLocal8Bit(r.ReadBytes(length).split('\0').constFirst());
    }
    b.AttractorName = readName(r, r.ReadCount(1));
    b.StartX = r.ReadFloat();
    b.StartY = r.ReadFloat();
    // Only the low 16 bits of the word are kept.
    b.Density = int16_t(r.ReadI32() & 0xFFFF);
    // Without a picture the attractor's block always follows. With one, it follows only after the
    // marker. Either way it takes the rest of the block.
    b.HasAttractor = !HasPicture() || r.ReadI32() == kAttractorMarker;
    if (b.HasAttractor)
        b.AttractorBlock = r.ReadBytes(r.Remaining());
}

void TKVAttractorAlgo::LoadFromStream(unsigned char* buffer, int size)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    TBlock b;
    b.Version = r.ReadI32();
    // An unknown version returns without a change or an exception.
    if (b.Version != kLayout && b.Version != kOldLayout)
        return;
    // ParseBlock throws EStreamError before any member is touched.
    ParseBlock(r, b);

    // The attractor reads its block first: when it refuses it, nothing else
    // of the object has changed.
    if (b.HasAttractor && Attractor) {
        KVByteReader attractorReader(b.AttractorBlock);
        Attractor->LoadFromStream(attractorReader);
        Attractor->SetName(b.AttractorName);
        // The name and start point are set only after the attractor accepted its block.
        Attractor->SetStartPoint(b.StartX, b.StartY, 0.5f);
    }
    SeedValue = b.Seed;
    AdvancePerRequest = b.Advance;
    std::vector<int> indexes;
    // A block with no entries keeps the current list. ParseBlock then allows only zero cells, so
    // indexes is never read below.
    if (!b.Entries.empty()) {
        DeleteControlVariablesList();
        for (const auto& read : b.Entries) {
            auto entry = std::make_unique<TControlVariable>();
            entry->Name = read.Name;
            entry->VariableIndex = registerVariable(read.Name);
            entry->Mapping = read.Mapping;
            entry->Selected = read.Selected;
            indexes.push_back(entry->VariableIndex);
            ControlVariables.push_back(std::move(entry));
        }
    }
    // Every channel of the previous block goes. The rows read are held pending until tracks are
    // found (see RekeyPendingRows).
    Mapping.clear();
    MappedSerials.clear();
    ParkedChannels.clear();
    PendingRows.clear();
    PendingRowCount = b.Rows;
    PendingOldLayout = b.Version == kOldLayout;
    // The old layout is always pending; the new one is pending only when its matrix has cells.
    RowsPending = PendingOldLayout || int64_t(b.Rows) * b.Columns > 0;
    // Cell by cell: a matrix of no columns holds none, whatever rows it claims.
    for (int cell = 0; cell < int(b.Matrix.size()); ++cell)
        if (const uint8_t code = uint8_t(b.Matrix[cell]))
            PendingRows[{indexes[size_t(cell % b.Columns)], cell / b.Columns}] = code;
    if (!b.PicturePath.isEmpty())
        LoadPictureFile(b.PicturePath);
    DisplayDensity = b.Density;
}
