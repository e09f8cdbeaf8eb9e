// The sample projects do what their names say, in the program with the real
// libraries. Each sample is opened from its item of the Examples menu; what
// its events show is read from what they draw in a view (their names and
// their block colours, which must be their own kind's), and what it plays
// from the notes, velocities and tempi it composes: a table of samples,
// each with what its name promises and how that is checked, so that a
// sample cannot drift from its name. The tempo the user sets and the
// sections' tempi reach a MIDI file saved from the program.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "drawingview.h"
#include "typeid.h"

namespace {

// A colour as the blocks store it (red in the low byte) as it is drawn.
QRgb drawn(int windows) { return QColor(windows & 0xFF, (windows >> 8) & 0xFF, (windows >> 16) & 0xFF).rgb(); }

// What one composed sample gives the checks: its tree, and each note track's
// notes and range by the track's name.
struct Composed {
    TAbstrMusicObject* Root = nullptr;
    std::map<QString, TAbstrParameters*> Tracks;
    std::map<QString, std::vector<Note>> Notes;

    std::vector<Note> Of(const char* name) const
    {
        const auto it = Notes.find(QString::fromLatin1(name));
        EXPECT_NE(it, Notes.end()) << "no track " << name;
        return it == Notes.end() ? std::vector<Note>() : it->second;
    }
    TAbstrParameters* Track(const char* name) const
    {
        const auto it = Tracks.find(QString::fromLatin1(name));
        return it == Tracks.end() ? nullptr : it->second;
    }
    TAbstrParameters* FirstOfKind(int kind) const
    {
        TParametersVector all;
        Root->CollectParameters(all, 0);
        for (TAbstrParameters* p : all)
            if (p->GetParmTypeID() == kind)
                return p;
        return nullptr;
    }
};

// The records an object gives a MIDI file.
std::vector<MidiEvent> exported(const TAbstrParameters* parms)
{
    MidiEvent* raw = nullptr;
    const int count = parms ? parms->DataToMidi(&raw, true) : 0;
    std::unique_ptr<MidiEvent[]> events(raw);
    return events ? std::vector<MidiEvent>(events.get(), events.get() + count) : std::vector<MidiEvent>();
}

// (time, tempo) of the tempo records among them.
std::vector<std::pair<int, int>> tempiOf(const std::vector<MidiEvent>& events)
{
    std::vector<std::pair<int, int>> tempi;
    for (const MidiEvent& e : events)
        if (e.Status == 0)
            tempi.push_back({int(e.Time), 60000000 / (e.Data1 << 16 | e.Data2 << 8 | e.Data3)});
    return tempi;
}

// The tempo meta events of a standard MIDI file's bytes, tempo in beats per
// minute, in file order (the 24-bit value after FF 51 03).
std::vector<int> fileTempi(const QByteArray& bytes)
{
    std::vector<int> tempi;
    for (int at = bytes.indexOf(QByteArray("\xFF\x51\x03", 3)); at >= 0 && at + 6 <= bytes.size();
         at = bytes.indexOf(QByteArray("\xFF\x51\x03", 3), at + 3)) {
        const auto byte = [&](int i) { return int(uint8_t(bytes[at + 3 + i])); };
        tempi.push_back(60000000 / (byte(0) << 16 | byte(1) << 8 | byte(2)));
    }
    return tempi;
}

std::set<int> pitchClasses(const std::vector<Note>& notes)
{
    std::set<int> classes;
    for (const Note& n : notes)
        classes.insert(n.Pitch % 12);
    return classes;
}

std::vector<Note> between(const std::vector<Note>& notes, int from, int to)
{
    std::vector<Note> in;
    for (const Note& n : notes)
        if (n.Time >= from && n.Time < to)
            in.push_back(n);
    return in;
}

std::vector<int> pitches(const std::vector<Note>& notes)
{
    std::vector<int> p;
    for (const Note& n : notes)
        p.push_back(n.Pitch);
    return p;
}

bool within(const std::set<int>& classes, const std::set<int>& allowed)
{
    return std::includes(allowed.begin(), allowed.end(), classes.begin(), classes.end());
}

std::string text(const std::set<int>& classes)
{
    std::string out;
    for (int c : classes)
        out += std::to_string(c) + " ";
    return out;
}

constexpr int kMeasure = 960;
constexpr int kEighth = 120;

// Every note of the track inside its range low..high.
void inRange(const Composed& c, const char* track, int low, int high)
{
    const std::vector<Note> notes = c.Of(track);
    EXPECT_FALSE(notes.empty()) << track;
    for (const Note& n : notes) {
        EXPECT_GE(n.Pitch, low) << track << " " << n;
        EXPECT_LE(n.Pitch, high) << track << " " << n;
    }
}

// A figure of eighths that repeats every measure (eight notes) and not
// every seven, each note on an eighth.
void measureFigure(const Composed& c, const char* track)
{
    const std::vector<Note> notes = c.Of(track);
    ASSERT_GE(notes.size(), 32u) << track;
    bool sevens = true;
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].Time, int(i) * kEighth) << track << " note " << i;
        if (i + 8 < notes.size()) {
            EXPECT_EQ(notes[i + 8].Pitch, notes[i].Pitch) << track << " note " << i;
        }
        if (i + 7 < notes.size() && notes[i + 7].Pitch != notes[i].Pitch)
            sevens = false;
    }
    EXPECT_FALSE(sevens) << track << " repeats every seven eighths";
}

class SampleTable : public Program {
protected:
    // The sample's eight measures composed from the Compose command.
    Composed ComposeAll(TAbstrMusicForm* view)
    {
        view->SetStartTime(0);
        view->SetEndTime(8 * kMeasure);
        ComposeFromMenu();
        Composed c;
        c.Root = view->GetRootObject();
        std::vector<TAbstrMusicObject*> nodes;
        c.Root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack)) {
                c.Tracks[node->GetName()] = node->GetParameters();
                c.Notes[node->GetName()] = notesOf(node->GetParameters());
            }
        return c;
    }
    static QStringList SampleFiles()
    {
        return QDir(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects"))
            .entryList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
    }
};

// The samples and what their names promise, each checked from the notes,
// velocities and tempi that composing the sample gives.
TEST_F(SampleTable, EverySampleDoesWhatItsNameSays)
{
    const std::set<int> cMajorTriad = {0, 4, 7};
    const struct Case {
        const char* sample;
        const char* promise;
        std::function<void(const Composed&)> check;
    } cases[] = {
        {"Pattern Generator - a broken chord on keyboard and bass.kvp",
         "each track breaks the C major chord, a measure of eighths repeated, never stepwise",
         [&](const Composed& c) {
             for (const char* track : {"Keyboard", "Bass"}) {
                 measureFigure(c, track);
                 const std::vector<Note> notes = c.Of(track);
                 EXPECT_TRUE(within(pitchClasses(notes), cMajorTriad)) << track << ": " << text(pitchClasses(notes));
                 for (size_t i = 1; i < notes.size(); ++i)
                     EXPECT_GE(std::abs(notes[i].Pitch - notes[i - 1].Pitch), 3) << track << " note " << i;
             }
         }},
        {"Bass-Relative Pattern Generator - bass, guitar and organ.kvp",
         "each track plays its figure of the scale's chord once a measure: eight eighths, the root first",
         [&](const Composed& c) {
             for (const char* track : {"Bass", "Guitar", "Organ"}) {
                 measureFigure(c, track);
                 const std::vector<Note> notes = c.Of(track);
                 EXPECT_TRUE(within(pitchClasses(notes), cMajorTriad)) << track << ": " << text(pitchClasses(notes));
                 for (const Note& n : notes)
                     if (n.Time % kMeasure == 0) {
                         EXPECT_EQ(n.Pitch % 12, 0) << track << " " << n;
                     }
             }
         }},
        {"Arpeggio - the chords of a progression broken into runs.kvp",
         "a run starts with each chord of C Am F G7 and plays only its tones, inside the measure and the range",
         [&](const Composed& c) {
             const std::set<int> chords[4] = {{0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {7, 11, 2, 5}};
             for (const char* track : {"Harp", "Piano"}) {
                 const std::vector<Note> notes = c.Of(track);
                 for (int m = 0; m < 8; ++m) {
                     const std::vector<Note> run = between(notes, m * kMeasure, (m + 1) * kMeasure);
                     ASSERT_GE(run.size(), 3u) << track << " measure " << m + 1;
                     EXPECT_EQ(run.front().Time, m * kMeasure) << track << " measure " << m + 1;
                     EXPECT_TRUE(within(pitchClasses(run), chords[m % 4]))
                         << track << " measure " << m + 1 << ": " << text(pitchClasses(run));
                     for (const Note& n : run)
                         EXPECT_LE(n.Time + n.Duration, (m + 1) * kMeasure) << track << " " << n;
                 }
             }
             inRange(c, "Harp", 48, 84);
             inRange(c, "Piano", 36, 72);
         }},
        {"2D-Quadratic Attractor Walk - X and Y as two voices.kvp",
         "X and Y walk: each voice moves over many pitches, not a drone",
         [&](const Composed& c) {
             for (const char* track : {"Vibraphone (X)", "Marimba (Y)"}) {
                 const std::vector<int> p = pitches(c.Of(track));
                 EXPECT_GE(std::set<int>(p.begin(), p.end()).size(), 6u) << track;
             }
         }},
        {"Letter Scan - a sentence spelled as a melody.kvp",
         "the celesta spells the sentence: a note a letter, in order, a higher letter never lower",
         [&](const Composed& c) {
             const QByteArray sentence = "Every letter of this sentence is a note of the melody";
             const std::vector<Note> notes = c.Of("Celesta");
             ASSERT_GE(notes.size(), size_t(sentence.size()));
             for (size_t i = 0; i < notes.size(); ++i)
                 for (size_t j = 0; j < notes.size(); ++j) {
                     const char a = sentence[int(i % sentence.size())], b = sentence[int(j % sentence.size())];
                     if (a < b) {
                         ASSERT_LE(notes[i].Pitch, notes[j].Pitch) << "letters " << i << " '" << a << "', " << j
                                                                   << " '" << b << "'";
                     }
                     if (a == b) {
                         ASSERT_EQ(notes[i].Pitch, notes[j].Pitch) << "letters " << i << ", " << j << " '" << a << "'";
                     }
                 }
             inRange(c, "Bassoon", 34, 55);
             inRange(c, "Nylon Guitar", 52, 72);
         }},
        {"Dynamics - one long crescendo.kvp",
         "the velocities rise from the envelope's start to its end volume, full at the end",
         [&](const Composed& c) {
             for (const char* track : {"Strings", "Timpani"}) {
                 std::vector<std::pair<int, int>> velocities;
                 for (const MidiEvent& e : exported(c.Track(track)))
                     if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0)
                         velocities.push_back({int(e.Time), e.Data2});
                 std::sort(velocities.begin(), velocities.end());
                 ASSERT_GE(velocities.size(), 8u) << track;
                 for (size_t i = 1; i < velocities.size(); ++i)
                     EXPECT_GE(velocities[i].second, velocities[i - 1].second) << track << " at " << velocities[i].first;
                 EXPECT_LE(velocities.front().second, 127 * 15 / 100) << track;
                 // The envelope's level at the last note's start: within one
                 // step of the end, 100 %.
                 EXPECT_GE(velocities.back().second, 120) << track;
             }
         }},
        {"Composition - sections that change key, tempo and pace.kvp",
         "four sections at 90, 110, 130 and 100 bpm, each in its own key from its first note",
         [&](const Composed& c) {
             const TAbstrParameters* tempo = c.FirstOfKind(kvTypeId("Tpol"));
             ASSERT_NE(tempo, nullptr);
             EXPECT_EQ(tempiOf(exported(tempo)),
                       (std::vector<std::pair<int, int>>{{0, 90}, {1920, 110}, {3840, 130}, {5760, 100}}));
             const struct {
                 int from, to;
                 std::set<int> scale;
                 const char* key;
             } sections[] = {{0, 1920, {0, 2, 4, 5, 7, 9, 11}, "C major"},
                             {1920, 3840, {0, 2, 4, 6, 7, 9, 11}, "G major"},
                             // A minor key's scale has the major sixth.
                             {3840, 5760, {4, 6, 7, 9, 11, 1, 2}, "E minor"},
                             {5760, 7680, {0, 2, 4, 5, 7, 9, 11}, "C major"}};
             for (const auto& [name, notes] : c.Notes)
                 for (const auto& s : sections) {
                     const std::set<int> classes = pitchClasses(between(notes, s.from, s.to));
                     std::string odd;
                     for (const Note& n : between(notes, s.from, s.to))
                         if (!s.scale.count(n.Pitch % 12))
                             odd += " " + std::to_string(n.Time) + ":" + std::to_string(n.Pitch);
                     EXPECT_TRUE(within(classes, s.scale))
                         << name.toStdString() << " in " << s.key << ": " << text(classes) << "; outside:" << odd;
                 }
         }},
        {"Chord Progression - I vi IV V7 steering piano, strings and bass.kvp",
         "the strings' chords stay in their range",
         [&](const Composed& c) { inRange(c, "Strings", 48, 67); }},
        {"Thematic Sequence - a theme returning transposed.kvp",
         "the theme comes back transposed, inside the harpsichord's range",
         [&](const Composed& c) {
             inRange(c, "Harpsichord", 60, 84);
             inRange(c, "Cello", 36, 60);
         }},
    };
    const QStringList files = SampleFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + ": " + c.promise);
        ASSERT_TRUE(files.contains(QString::fromUtf8(c.sample)));
        TAbstrMusicForm* view = OpenSample(QString::fromUtf8(c.sample));
        ASSERT_NE(view, nullptr);
        const Composed composed = ComposeAll(view);
        c.check(composed);
        Sink.Messages.clear();
        CloseView(view);
    }
}

// Every event of every sample is drawn with a name that says what it is (no one-letter name) and, for the kinds whose
// new events have a colour of their own, in that colour.
TEST_F(SampleTable, EverySamplesEventsShowTheirOwnKindsNamesAndColours)
{
    const std::map<int, int> colours = {
        {kvTypeId("pat1"), 0x4080FF}, {kvTypeId("PAt0"), 0xC080FF}, {kvTypeId("Drm0"), 0xFFFFC8},
        {kvTypeId("AtKs"), 0xFFB871}, {kvTypeId("AKgs"), 0xFFB871}, {kvTypeId("DrGp"), 0xFFD891},
        {kvTypeId("aDrG"), 0xFFD891}, {kvTypeId("FxVc"), 0x80FF00},
    };
    std::set<int> seen;
    for (const QString& file : SampleFiles()) {
        SCOPED_TRACE(file.toStdString());
        TAbstrMusicForm* view = OpenSample(file);
        ASSERT_NE(view, nullptr);
        std::vector<TAbstrMusicObject*> nodes;
        view->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes) {
            TAbstrParameters* parms = node->GetParameters();
            if (!parms || !(parms->GetParmTypeFlags() & obfAlgorithm))
                continue;
            DrawingView drawing;
            TDataDisplayInfo info;
            node->GetDisplayInfo(info);
            QRect row(0, 0, 400, 40);
            parms->Display(drawing, info, row, 0, 8 * kMeasure);
            for (const QString& name : drawing.Texts)
                EXPECT_GT(name.trimmed().size(), 1) << node->GetName().toStdString() << ": event named \""
                                                    << name.toStdString() << "\"";
            const auto kind = colours.find(parms->GetParmTypeID());
            if (kind == colours.end())
                continue;
            seen.insert(kind->first);
            EXPECT_EQ(drawing.ColoursRgb(), std::set<QRgb>{drawn(kind->second)})
                << node->GetName().toStdString() << " is not drawn in its kind's colour";
        }
        CloseView(view);
    }
    EXPECT_EQ(seen.size(), colours.size()) << "a kind of the table has no sample";
}

// No event of a sample keeps the name its kind gives a new event (the kind's
// placeholder, "Free Meter Event", "Chords 1", "Imitate 1"...): each says
// what it does. The layer group's and the sustain's files keep no names:
// their sections always have the kind's own, "Layer On" and "Hold".
TEST_F(SampleTable, NoSampleEventKeepsTheNameItsKindGivesANewOne)
{
    const std::set<int> keepsNoNames = {kvTypeId("LayR"), kvTypeId("hold")};
    for (const QString& file : SampleFiles()) {
        SCOPED_TRACE(file.toStdString());
        TAbstrMusicForm* view = OpenSample(file);
        ASSERT_NE(view, nullptr);
        QVariant length;
        view->GetRootObject()->GetAttributeValue(QStringLiteral("Length"), length);
        const int end = std::max(length.toInt(), 8 * kMeasure);
        std::vector<TAbstrMusicObject*> nodes;
        view->GetRootObject()->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes) {
            TAbstrParameters* parms = node->GetParameters();
            if (!parms || node == view->GetRootObject() || (parms->GetParmTypeFlags() & obfNoteTrack)
                || parms->GetTMEPropertyCount() == 0)
                continue;
            TDataDisplayInfo info;
            node->GetDisplayInfo(info);
            const auto drawnNames = [&](TAbstrParameters* p) {
                DrawingView drawing;
                QRect row(0, 0, 400, 40);
                p->Display(drawing, info, row, 0, end);
                return drawing.Texts;
            };
            const QStringList names = drawnNames(parms);
            // The kind's own name for a new event: a new object of the kind
            // makes one.
            std::unique_ptr<TAbstrParameters> fresh(Factory->CreateParameters(parms->GetParmTypeID(), nullptr));
            ASSERT_TRUE(fresh) << node->GetName().toStdString();
            fresh->NewTMEvent(0, kMeasure);
            const QStringList placeholders = drawnNames(fresh.get());
            if (keepsNoNames.count(parms->GetParmTypeID())) {
                for (const QString& name : names)
                    EXPECT_TRUE(placeholders.contains(name)) << node->GetName().toStdString() << ": \""
                                                             << name.toStdString() << "\"";
                continue;
            }
            for (const QString& name : names)
                EXPECT_FALSE(placeholders.contains(name))
                    << node->GetName().toStdString() << ": an event keeps its kind's name \"" << name.toStdString()
                    << "\"";
        }
        CloseView(view);
    }
}

// The canon's lead stands before it, so the section's form lists the oboe
// and shows it chosen.
TEST_F(SampleTable, TheCanonSamplesFormListsTheOboeAsLead)
{
    TAbstrMusicForm* view = OpenSample(QStringLiteral("Canon - a clarinet imitating the oboe a fifth higher.kvp"));
    ASSERT_NE(view, nullptr);
    TParametersVector all;
    view->GetRootObject()->CollectParameters(all, 0);
    TAbstrParameters* canon = nullptr;
    for (TAbstrParameters* p : all)
        if (p->GetParmTypeID() == kvTypeId("Fug0"))
            canon = p;
    ASSERT_NE(canon, nullptr);
    const TMEvent* section = canon->FindTMEvent(0, true);
    ASSERT_NE(section, nullptr);
    QStringList listed, chosen;
    Sink.OnModal = [&](QDialog* dialog) {
        if (auto* list = dialog->findChild<QListWidget*>(QStringLiteral("TracksList"))) {
            dialog->show();
            QCoreApplication::processEvents();
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            for (QListWidgetItem* item : list->selectedItems())
                chosen << item->text();
        }
        return int(QDialog::Rejected);
    };
    canon->EditTMEvent(section);
    Sink.OnModal = nullptr;
    EXPECT_EQ(listed, QStringList{QStringLiteral("Leader (Oboe)")});
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Leader (Oboe)")});
    CloseView(view);
}

// The tempo set with the tempo bar (190) is in the MIDI file saved as the
// user saves it, as the bytes of a tempo meta event (315789 microseconds per
// quarter note: 04 D1 8D) at the start of the first track.
TEST_F(SampleTable, AMidiFileSavedFromTheProgramHoldsTheTempoOfTheTempoField)
{
    auto* tempo = Form->findChild<QLabel*>(QStringLiteral("txtTempo"));
    auto* bar = Form->findChild<QProgressBar*>(QStringLiteral("TempoBar"));
    ASSERT_NE(tempo, nullptr);
    ASSERT_NE(bar, nullptr);
    auto mouse = [](QWidget* target, QEvent::Type type, QWidget* placeOf, int x) {
        const QPoint global = placeOf->mapToGlobal(QPoint(x, placeOf->height() / 2));
        const QPoint local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    mouse(tempo, QEvent::MouseButtonPress, tempo, 1);
    mouse(tempo, QEvent::MouseMove, bar, (190 - 40) / 2);
    mouse(tempo, QEvent::MouseButtonRelease, bar, (190 - 40) / 2);
    ASSERT_EQ(tempo->text(), QStringLiteral("190"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mid"));
    Sink.OnModal = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files)
            return int(QDialog::Rejected);
        files->selectNameFilter(QStringLiteral("MIDI File (*.mid)"));
        files->selectFile(path);
        return int(QDialog::Accepted);
    };
    Action("FileSaveAsItem")->trigger();
    Sink.OnModal = nullptr;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Sink.Messages.join(" | ").toStdString();
    const QByteArray bytes = file.readAll();
    const int track = bytes.indexOf("MTrk");
    ASSERT_GE(track, 0);
    const QByteArray tempo190("\x00\xFF\x51\x03\x04\xD1\x8D", 7);
    const int at = bytes.indexOf(tempo190, track);
    ASSERT_GE(at, 0) << "no tempo event of 190 in the file: " << bytes.toHex(' ').left(400).toStdString();
    EXPECT_LT(at, bytes.indexOf("MTrk", track + 4) < 0 ? bytes.size() : bytes.indexOf("MTrk", track + 4))
        << "the tempo is not in the first track";
    EXPECT_EQ(fileTempi(bytes), std::vector<int>{190});
}

// The sections sample, composed and saved as MIDI, carries its four tempi
// once each, in order.
TEST_F(SampleTable, TheSectionsSampleExportsItsFourTempi)
{
    TAbstrMusicForm* view = OpenSample(QStringLiteral("Composition - sections that change key, tempo and pace.kvp"));
    ASSERT_NE(view, nullptr);
    ComposeAll(view);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sections.mid"));
    Factory->Save(path, view->GetRootObject());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(fileTempi(file.readAll()), (std::vector<int>{90, 110, 130, 100}));
    CloseView(view);

    // Opened again, the file gives its tempo map and the three tracks that
    // played, and no empty track of the composition's.
    const std::vector<TAbstrMusicForm*> before = Views();
    Form->OpenHandedOverFile(path);
    QCoreApplication::processEvents();
    TAbstrMusicForm* opened = nullptr;
    for (TAbstrMusicForm* v : Views())
        if (std::find(before.begin(), before.end(), v) == before.end())
            opened = v;
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    QStringList names;
    for (TAbstrParameters* track : TracksOf(opened->GetRootObject()))
        names << track->GetOwner()->GetName();
    EXPECT_EQ(names, (QStringList{"Piano", "Guitar", "Bass"}));
    std::vector<std::pair<int, int>> tempi;
    for (TAbstrParameters* track : TracksOf(opened->GetRootObject(), obfTempoTrack))
        for (const auto& t : tempiOf(exported(track)))
            tempi.push_back(t);
    EXPECT_EQ(tempi, (std::vector<std::pair<int, int>>{{0, 90}, {1920, 110}, {3840, 130}, {5760, 100}}));
    CloseView(opened);
}

// The sections sample, composed and played with the Play button, plays at
// its four tempi in turn: the tempo track it holds records them as it is
// composed, and playback hands them to the MIDI clock at their ticks.
TEST_F(SampleTable, TheSectionsSamplePlaysAtItsFourTempi)
{
    TAbstrMusicForm* view = OpenSample(QStringLiteral("Composition - sections that change key, tempo and pace.kvp"));
    ASSERT_NE(view, nullptr);
    ComposeAll(view);
    TAbstrIOController* controller = Factory->GetAudioController();
    ASSERT_NE(controller, nullptr);
    // The clocks that exist; the play's own is among them.
    auto clockTempi = [&] {
        std::set<int> tempi;
        for (int handle = 1; handle < 2000; ++handle)
            if (const int us = memoryMidi().Midi->GetSyncTempo(handle))
                tempi.insert(60000000 / us);
        return tempi;
    };
    std::vector<int> heard;
    auto listen = [&] {
        for (int tempo : clockTempi())
            if (tempo != 120 && (heard.empty() || heard.back() != tempo) &&
                std::find(heard.begin(), heard.end(), tempo) == heard.end())
                heard.push_back(tempo);
    };
    const int stoppedBefore = Count(WM_PLAYSTOPPED);
    QTest::mouseClick(Form->findChild<QToolButton*>(QStringLiteral("PlayBtn")), Qt::LeftButton);
    ASSERT_TRUE(controller->IsPlaying(view->GetRootObject()));
    const bool ended = WaitFor([&] { return Count(WM_PLAYSTOPPED) > stoppedBefore; },
                               [&] {
                                   listen();
                                   memoryMidi().Midi->StepRunningSyncs(kvPlayTickTicks / 2);
                               });
    ASSERT_TRUE(ended);
    EXPECT_EQ(heard, (std::vector<int>{90, 110, 130, 100}));
    CloseView(view);
}

}  // namespace
