// The members shared by the section-holding kinds: the owner without a
// control-variable list, copies through the block, the zero constraint, the
// sorted insert, the property edit with its overlap mending, freeing by the
// record's own type, and the drawing of the sections.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "bytestream.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "kvalgoparameters.h"
#include "kvsectionparms.h"
#include "qtenvironment.h"
#include "typeid.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_kvsectionparms"));

// A section event whose destructor counts deletions, so tests can see that the kind frees sections
// through their own type.
struct Section : TMEvent {
    QString Name;
    int32_t Color = 0;
    // Tests reset this right before the deletions they count.
    static int Freed;
    ~Section() { ++Freed; }
};
int Section::Freed = 0;

// Each section is heap-allocated; once inserted, the kind frees it.
Section* newSection(int time, int duration, const char* name = "S", int32_t color = 0x112233)
{
    auto* s = new Section;
    s->Time = time;
    s->Duration = duration;
    s->Name = QString::fromLatin1(name);
    s->Color = color;
    return s;
}

// A kind over the algorithm base whose block holds the sections' times.
class SectionAlgo : public TKVSectionParms<TKVAlgoParameters, Section> {
public:
    SectionAlgo(TAbstrFactory* factory, int id, int flags) : TKVSectionParms(factory, id, flags) {}
    // Cloning goes through SaveToStream and LoadFromStream, so the copy holds fresh sections named
    // "Read".
    TAbstrParameters* Clone() const override { return kvCloneThroughBlock(*this); }
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override
    {
        return kvApplyZeroConstraint(env, v);
    }
    TMEvent* NewTMEvent(int time, int duration) const override
    {
        return InsertSection(newSection(time, duration));
    }
    // The block is a count followed by a time and a duration per section, 4 + 8 * n bytes.
    int SaveToStream(unsigned char** buffer, int) const override
    {
        KVByteWriter w;
        w.WriteI32(int32_t(Events.size()));
        for (const TMEvent* e : Events) {
            w.WriteI32(e->Time);
            w.WriteI32(e->Duration);
        }
        *buffer = w.TakeArray();
        return w.Size();
    }
    void LoadFromStream(unsigned char* buffer, int size) override
    {
        KVByteReader r(reinterpret_cast<const char*>(buffer), size);
        // The held sections are freed first, so loading replaces them instead of adding to them.
        FreeEvents();
        for (int n = r.ReadCount(8); n > 0; --n) {
            // The time is read in its own statement because C++ leaves the evaluation order of
            // function arguments unspecified, so two reads inside one call could swap time and
            // duration.
            const int time = r.ReadI32();
            InsertSection(newSection(time, r.ReadI32(), "Read"));
        }
    }
    using TKVSectionParms::FoundOffset;
    using TKVSectionParms::LoopCount;
    using TKVSectionParms::LoopOn;
};

// The same members over the plain parameter base (a container's kind).
class SectionLayer : public TKVSectionParms<TKVParameters, Section> {
public:
    // A container-flagged kind over the plain base, used where the tests fill in the sections by
    // hand.
    SectionLayer() : TKVSectionParms(nullptr, kvTypeId("LAYS"), obfContainer) {}
    void Add(Section* s) { InsertSection(s); }
    void SetPicture(const QImage& picture) { Bitmap = picture; }
};

// A sibling kind that does list a variable, so the owner test can show the section kind lists none
// even when one is at hand.
class NamedVariables : public TKVParameters {
public:
    NamedVariables() : TKVParameters(nullptr, kvTypeId("TRAK"), obfNoteTrack) {}
    int GetVariableCount() const override { return 1; }
    const QString& GetVariableName(int) const override { return Name; }
    QString Name = QStringLiteral("Voice Count");
};

// Counts SetDisplayInfo calls and keeps the last record handed over.
class DisplayRecordingObject : public FakeMusicObject {
public:
    using FakeMusicObject::FakeMusicObject;
    void SetDisplayInfo(const TDataDisplayInfo& info) override
    {
        ++DisplayCalls;
        Info = info;
    }
    int DisplayCalls = 0;
    TDataDisplayInfo Info;
};

// A constraint answering a fixed value.
class Answering : public TKVAlgoParameters {
public:
    explicit Answering(int answer) : TKVAlgoParameters(nullptr, kvTypeId("ANSW"), obfAlgorithm), Answer(answer) {}
    int ApplyConstraints(TAbstrCompEnvironment&, TVariableProperties&) override { return Answer; }
    int Answer;
};

using Spans = std::vector<std::pair<int, int>>;

// (Time, Duration) pairs in the kind's own section order.
template <class Kind>
Spans spansOf(const Kind& k)
{
    Spans out;
    for (int i = 0; i < k.SectionCount(); ++i)
        out.emplace_back(k.SectionAt(i)->Time, k.SectionAt(i)->Duration);
    return out;
}

// Each test runs with a fake factory, wired to a fake engine and installed as the static factory.
// The previous factory is restored afterwards.
class KVSectionParmsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = TKVParameters::d_factory;
        factory.Engine = &engine;
        TKVParameters::d_factory = &factory;
    }
    void TearDown() override { TKVParameters::d_factory = saved; }

    TAbstrFactory* saved = nullptr;
    FakeCompositionEngine engine;
    FakeFactory factory;
    // Given the fixture's factory directly, because this member is built before SetUp installs it.
    SectionAlgo algo{&factory, kvTypeId("SECT"), obfAlgorithm};
};

// SetOwner hands the owner one display record with these colors, flag 0 and pen style 0, and
// passing nullptr clears the owner without a second call. The control-variable list stays empty,
// also after amoStructureChanged, although a sibling node holds a named variable.
TEST_F(KVSectionParmsTest, SetOwnerHandsTheDisplayRecordAndListsNoVariable)
{
    NamedVariables track;
    FakeMusicObject parent;
    FakeMusicObject trackNode(&track);
    DisplayRecordingObject node(&algo);
    parent.Adopt(trackNode);
    parent.Adopt(node);
    algo.SetOwner(&node);
    EXPECT_EQ(algo.GetOwner(), &node);
    EXPECT_EQ(algo.GetControlVariableCount(), 0);
    ASSERT_EQ(node.DisplayCalls, 1);
    EXPECT_EQ(node.Info.Color, 0x7DA8FF);
    EXPECT_EQ(node.Info.Color2, 0x80FF00);
    EXPECT_EQ(node.Info.Flag, 0);
    EXPECT_EQ(node.Info.PenStyle, 0);
    EXPECT_EQ(algo.Signal(TAMOCodes::amoStructureChanged, 0), 1);
    EXPECT_EQ(algo.GetControlVariableCount(), 0);
    algo.SetOwner(nullptr);
    EXPECT_EQ(algo.GetOwner(), nullptr);
    EXPECT_EQ(node.DisplayCalls, 1);
}

// Both kinds answer 1 to every code tried, so they never stop a signal walk.
TEST_F(KVSectionParmsTest, SignalAnswersOneForEveryCode)
{
    SectionLayer layer;
    for (auto code : {TAMOCodes::amoStructureChanged, TAMOCodes::amoModeChanged,
                      TAMOCodes::amoCompTimeChanged, TAMOCodes::amoRandomizeStart}) {
        EXPECT_EQ(algo.Signal(code, 5), 1) << int(code);
        EXPECT_EQ(layer.Signal(code, 5), 1) << int(code);
    }
}

// The zero constraint always answers 0. It sets the value to 0 unless the next constraint
// registered for the variable answers 0, in which case the value stays at 7.
TEST_F(KVSectionParmsTest, ApplyZeroConstraintEndsTheMappingWithZero)
{
    struct Case {
        const char* name;
        int chainAnswer;  // -1: no further constraint
        int expectedValue;
    };
    const Case cases[] = {
        {"no further constraint", -1, 0},
        {"the chain answers 99", 99, 0},
        {"the chain answers 1", 1, 0},
        {"the chain answers 0", 0, 7},
    };
    for (const Case& c : cases) {
        FakeCompEnvironment env;
        Answering next(c.chainAnswer);
        TVariableProperties v;
        v.VariableIndex = 1;
        v.Value = 7;
        if (c.chainAnswer >= 0)
            env.AddConstraint(1, &next);
        EXPECT_EQ(algo.ApplyConstraints(env, v), 0) << c.name;
        EXPECT_EQ(v.Value, c.expectedValue) << c.name;
    }
}

// NewTMEvent inserts each section by start time and returns it without asking anything. The kind
// has two editable properties.
TEST_F(KVSectionParmsTest, NewSectionsGoInStartTimeOrderWithoutADialog)
{
    const TMEvent* late = algo.NewTMEvent(1920, 480);
    const TMEvent* early = algo.NewTMEvent(0, 480);
    algo.NewTMEvent(960, 240);
    EXPECT_EQ(spansOf(algo), (Spans{{0, 480}, {960, 240}, {1920, 480}}));
    EXPECT_EQ(algo.SectionAt(0), early);
    EXPECT_EQ(algo.SectionAt(2), late);
    EXPECT_EQ(algo.GetTMEPropertyCount(), 2);
}

// After an edit the sections are sorted again and overlaps mended. A longer duration is cut where
// the next section starts (480 + 1440 = 1920), but a section that still overlaps keeps 120 ticks
// (1900 + 120 runs past 1920). With Ctrl held, the later sections move up behind the edited one
// instead (480 + 600 = 1080). The result is 1 for a known name and 0 otherwise.
TEST_F(KVSectionParmsTest, SetPropertyResortsAndMendsOverlaps)
{
    struct Case {
        const char* name;
        const char* property;
        int value;
        bool ctrl;
        int known;
        Spans expected;
    };
    const Case cases[] = {
        {"time moves it past the next", "Time", 2000, false, 1, {{0, 480}, {1920, 480}, {2000, 480}}},
        {"a longer duration is clipped at the next", "Duration", 1600, false, 1,
         {{0, 480}, {480, 1440}, {1920, 480}}},
        {"an overlap keeps 120 ticks", "Time", 1900, false, 1, {{0, 480}, {1900, 120}, {1920, 480}}},
        {"ctrl packs the later ones behind", "Duration", 600, true, 1, {{0, 480}, {480, 600}, {1080, 480}}},
        {"an unknown name changes nothing", "Pitch", 5, false, 0, {{0, 480}, {480, 480}, {1920, 480}}},
    };
    for (const Case& c : cases) {
        SectionAlgo k(&factory, kvTypeId("SECT"), obfAlgorithm);
        k.NewTMEvent(0, 480);
        const TMEvent* changed = k.NewTMEvent(480, 480);
        k.NewTMEvent(1920, 480);
        k.SetTMEventEditMode(c.ctrl ? TShiftState().Include(TShiftState::ssCtrl) : TShiftState());
        EXPECT_EQ(k.SetTMEPropertyValue(changed, QString::fromLatin1(c.property), c.value), c.known)
            << c.name;
        EXPECT_EQ(spansOf(k), c.expected) << c.name;
    }
}

// Find returns the first section starting at or after the time and makes it current. So 500 finds
// the section at 960, while 961, inside that section, finds none.
TEST_F(KVSectionParmsTest, TheEnumeratorWalksTheSectionsInOrder)
{
    algo.NewTMEvent(960, 240);
    algo.NewTMEvent(0, 480);
    std::unique_ptr<TMEIterator> it(algo.GetTMEventEnumerator());
    ASSERT_TRUE(it);
    Spans walked;
    for (TMEvent* e = it->First(); e; e = it->Next())
        walked.emplace_back(e->Time, e->Duration);
    EXPECT_EQ(walked, (Spans{{0, 480}, {960, 240}}));
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_EQ(it->Find(500), algo.SectionAt(1));
    EXPECT_EQ(it->Current(), algo.SectionAt(1));
    EXPECT_EQ(it->Find(961), nullptr);
}

// Only a section this kind holds is deleted and freed; a foreign one or nullptr is ignored.
TEST_F(KVSectionParmsTest, DeleteFreesOnlyItsOwnSections)
{
    const TMEvent* first = algo.NewTMEvent(0, 480);
    algo.NewTMEvent(960, 480);
    Section stranger;
    Section::Freed = 0;
    algo.DeleteTMEvent(&stranger);
    algo.DeleteTMEvent(nullptr);
    EXPECT_EQ(Section::Freed, 0);
    EXPECT_EQ(algo.SectionCount(), 2);
    algo.DeleteTMEvent(first);
    EXPECT_EQ(Section::Freed, 1);
    EXPECT_EQ(spansOf(algo), (Spans{{960, 480}}));
}

// Freed is reset after the adds, so only the destructor's deletions are counted.
TEST_F(KVSectionParmsTest, TheDestructorFreesEverySectionByItsOwnType)
{
    {
        SectionLayer layer;
        layer.Add(newSection(0, 10));
        layer.Add(newSection(10, 10));
        Section::Freed = 0;
    }
    EXPECT_EQ(Section::Freed, 2);
}

// The copy keeps the id and flags and comes back in time order. It holds new sections rebuilt from
// the block, not shared ones.
TEST_F(KVSectionParmsTest, CloneCopiesThroughTheBlock)
{
    algo.NewTMEvent(960, 480);
    algo.NewTMEvent(0, 240);
    std::unique_ptr<TAbstrParameters> copy(algo.Clone());
    auto* sections = dynamic_cast<SectionAlgo*>(copy.get());
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(sections->GetParmTypeID(), kvTypeId("SECT"));
    EXPECT_EQ(sections->GetParmTypeFlags(), obfAlgorithm);
    EXPECT_EQ(spansOf(*sections), (Spans{{0, 240}, {960, 480}}));
    EXPECT_EQ(sections->SectionAt(0)->Name, QStringLiteral("Read"));
    EXPECT_NE(sections->SectionAt(0), algo.SectionAt(0));
}

// With looping on, the span from 960 to 2880 repeats LoopCount times, 1920 ticks each. FoundOffset
// gets the time's distance from the found section's start: 1000 - 960 = 40, and 2880 wraps to 960,
// the first start, with offset 0. 900 lies before any section and 4800 lies past two loops (960 +
// 2 * 1920).
TEST_F(KVSectionParmsTest, LoopedSearchSetsTheOffset)
{
    algo.NewTMEvent(960, 960);
    algo.NewTMEvent(1920, 960);
    algo.LoopOn = 1;
    algo.LoopCount = 2;
    struct Case {
        int time;
        int found;  // index, -1 none
        int offset;
    };
    const Case cases[] = {{900, -1, 0}, {1000, 0, 40}, {2000, 1, 80}, {2880, 0, 0}, {4800, -1, 0}};
    for (const Case& c : cases) {
        // A sentinel, so a search that wrote no offset would show up.
        algo.FoundOffset = -5;
        const TMEvent* e = algo.FindTMEvent(c.time, true);
        EXPECT_EQ(e, c.found < 0 ? nullptr : algo.SectionAt(c.found)) << c.time;
        if (c.found >= 0) {
            EXPECT_EQ(algo.FoundOffset, c.offset) << c.time;
        }
    }
    // The overload filling a vector and the one taking a position find nothing here.
    TConstMEventVector found;
    EXPECT_EQ(algo.FindTMEvent(1000, found), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(algo.FindTMEvent(TEventPosition{960, 1920, 1, 0}), nullptr);
}

// Records what the sections ask the view to draw, with the brush in force.
class RecordingForm : public FakeMusicForm {
public:
    QImage Surface{200, 20, QImage::Format_RGB32};
    QPainter Painter{&Surface};
    int TicksPerPixel = 10;
    bool WithCanvas = true;
    std::vector<QString> Calls;

    // With WithCanvas off, no painter is handed out, and Display then draws nothing.
    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = WithCanvas ? &Painter : nullptr;
        info.TicksPerPixel = TicksPerPixel;
        info.Width = 200;
    }
    void DrawEventImage(const QRect&, const TMEvent*, const QImage* picture, bool stretch, int from,
                        int to) override
    {
        // The brush is read at each draw, to see what Display set for it.
        const QBrush b = Painter.brush();
        Calls.push_back(QStringLiteral("image %1 %2 %3 %4 %5 %6")
                            .arg(from)
                            .arg(to)
                            .arg(b.color().name())
                            .arg(int(b.style()))
                            .arg(picture ? picture->width() : -1)
                            .arg(stretch));
    }
    void DrawEventText(const QRect&, const QString& text, int from, int to) override
    {
        Calls.push_back(QStringLiteral("text %1 %2 %3").arg(text).arg(from).arg(to));
    }
};

// Only sections overlapping [500, 2000) are drawn: A ends at 480 and D starts at 2000, so only B
// and C appear. Each gets its picture unstretched under a diagonal-pattern brush in its color,
// with the stored value's first and last bytes swapped (0xFF0000 draws as #0000ff). Its name
// follows, moved right by the picture's width (480 + 80 = 560). Afterwards the painter's brush and
// composition mode are as before.
TEST_F(KVSectionParmsTest, DisplayDrawsTheOverlappingSectionsWithPictureAndName)
{
    SectionLayer layer;
    layer.Add(newSection(0, 480, "A", 0x0000FF));     // before the range
    layer.Add(newSection(480, 960, "B", 0xFF0000));   // overlaps
    layer.Add(newSection(1440, 480, "C", 0x00FF00));  // overlaps
    layer.Add(newSection(2000, 480, "D", 0x0000FF));  // starts at the range's end
    RecordingForm view;
    const QBrush before(Qt::yellow);
    view.Painter.setBrush(before);
    TDataDisplayInfo info;
    info.Flag = 4;
    QRect row(0, 0, 200, 20);
    // The picture is 8 pixels: 80 ticks at 10 ticks a pixel.
    layer.SetPicture(QImage(8, 8, QImage::Format_RGB32));
    layer.Display(view, info, row, 500, 2000);
    const std::vector<QString> expected = {
        QStringLiteral("image 480 1440 #0000ff %1 8 0").arg(int(Qt::FDiagPattern)),
        QStringLiteral("text B 560 1440"),
        QStringLiteral("image 1440 1920 #00ff00 %1 8 0").arg(int(Qt::FDiagPattern)),
        QStringLiteral("text C 1520 1920"),
    };
    EXPECT_EQ(view.Calls, expected);
    EXPECT_EQ(view.Painter.brush(), before);
    EXPECT_EQ(view.Painter.compositionMode(), QPainter::CompositionMode_SourceOver);

    view.Calls.clear();
    // Without a canvas nothing is drawn, even over a range holding every section.
    view.WithCanvas = false;
    layer.Display(view, info, row, 0, 4000);
    EXPECT_TRUE(view.Calls.empty());
}

}  // namespace
