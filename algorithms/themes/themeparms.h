// The thematic sequence: theme events on the algorithm's row, each an
// occurrence of a named theme over chosen note tracks. The first occurrence
// of a theme is composed freely; each later one (and every looped one)
// copies what the tracks hold in the first span, moves the copies to the
// occurrence, mirrors, inverts and transposes them, and hands them to the
// tracks as composing passes their starts, while a "Voice Count" constraint
// holds the tracks' own notes back.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "kvgrouptargets.h"
#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvthemes {

constexpr int kThemeTypeID = kvTypeId("THem");
constexpr int kThemeFlags = 0x00130020;
constexpr int32_t kThemeLayout = 501;
constexpr int32_t kLoopLayout = 401;  // the older layout with the loop fields
constexpr int32_t kOldestLayout = 400;
constexpr int32_t kThemeColour = 0x9F9FFF;  // a light red (Windows value)
extern const char* const kAboutText;

struct TThemeGroup;

struct TTheme {
    int Count = 0;                 // its events, counted by LinkThemes
    TThemeGroup* First = nullptr;  // its first event, found by LinkThemes
    QString Name;
    int32_t Colour = kThemeColour;
};

struct TThemeGroup : TMEvent {
    TTheme* Theme = nullptr;         // one of the object's themes
    TThemeGroup* Source = nullptr;   // the theme's first event, for a repeat
    std::vector<bool> TrackMask;     // bit k selects Tracks[k]; each bit follows its track
    TKVParkedValues<bool> ParkedMask;  // bits of tracks that left the list
    int16_t Transpose = 0;           // semitones
    int16_t Mirror = 0;              // 0 off, else the axis pitch
    int16_t Invert = 0;              // 0 off, 1 on
    int16_t Reserved = 0;
};

// One track's copies of the current repeat during a run.
struct TTrackCopyGroup {
    static constexpr size_t kNone = size_t(-1);
    TAbstrParameters* Track = nullptr;
    TMEventVector Buffer;   // owned until handed to the track
    size_t Cursor = kNone;  // the next copy to insert
    int16_t Inserted = 0;   // a copy went to the track in this step
    int16_t Active = 1;     // the current repeat selects the track
};

// What the editor shows of the event being edited.
struct TThemeEventFields {
    int Theme = -1;  // index in the themes
    std::vector<bool> TrackMask;
    int16_t Transpose = 0, Mirror = 0, Invert = 0;
};

class TThemeParms : public TKVVectorAlgo {
public:
    TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TThemeParms() override;

    TAbstrParameters* Clone() const override;
    // A change of the tree moves the track bits with their tracks at once.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // A version below 400 leaves the object unchanged; a damaged block (or
    // an event of a theme not in the list) throws EStreamError and leaves it
    // unchanged too.
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;
    TMEvent* RemoveTMEvent(const TMEvent* event) const override;

    void LinkThemes() const;
    // The note tracks under the parent; each event's bit of a track stays
    // with it through the tree's edits (a track new to the list selected,
    // bits past the list dropped). Bits read from a block count the list
    // found first once the object is in a tree; outside a tree nothing
    // changes.
    void RebuildTracks() const;
    int GetVoiceCountIndex() const { return VoiceCountIndex; }

    // What the editor form reads and changes; each takes DataLock().
    std::vector<TAbstrParameters*> GetTracks() const;
    int ThemeCount() const;
    bool GetTheme(int index, QString& name, int32_t& colour) const;
    int AddTheme(const QString& name, int32_t colour);  // the new index
    void RenameTheme(int index, const QString& name);
    void SetThemeColour(int index, int32_t colour);
    // Frees the theme when another remains; its events take the first one.
    bool DeleteTheme(int index);
    bool HasEditingEvent() const;
    bool GetEditingFields(TThemeEventFields& out) const;
    void SetEditingTheme(int index);
    void SetEditingMaskBit(int index, bool on);
    void SetEditingTranspose(int value);
    void SetEditingMirror(int value);
    void SetEditingInvert(int value);

private:
    void ClearLists() const;
    void ClearCopyGroup(TTrackCopyGroup& group) const;
    void FreeCopyGroups() const;
    TThemeGroup* Editing() const;

    mutable const TMEvent* EditingEvent = nullptr;
    mutable std::vector<std::unique_ptr<TTheme>> Themes;
    mutable std::vector<TTrackCopyGroup> CopyGroups;
    mutable std::vector<TAbstrParameters*> Tracks;
    mutable TKVTargetLayout Layout;  // the tracks the bits are laid out for
    QVariant TransposeValue;
    QVariant MirrorValue;
    QVariant InvertValue;
    int VoiceCountIndex = -1;
};

}  // namespace kvthemes
