// The letter scan: the walk of the value list through steps and changes of
// asking object, Map's scaling and quantising, the text's values, and the
// block (against bytes written out by hand, the old layout, the decimal
// separator, damaged blocks).
#include <gtest/gtest.h>

#include <QLocale>
#include <functional>
#include <memory>
#include <vector>

#include "algoparms.h"
#include "attractorworld.h"
#include "blockbytes.h"
#include "fakecompenv.h"

using namespace kvletterscan;

namespace {

// Each test gets a fresh TAlgoParms, a fake composition environment and two tracks, First and
// Second, which stand for two different owners asking for values.
class LetterScan : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kt2mM, kLetterScanFlags);
    }
    void TearDown() override
    {
        // The object goes before the base world is torn down. The default locale goes back to C
        // because ValueCellsTakeTheLocalDecimalSeparator changes it for the whole process, and a
        // later test would otherwise read value cells with a comma as the separator.
        Algo.reset();
        QLocale::setDefault(QLocale::c());
        AttractorWorld::TearDown();
    }

    // What `owner` gets for a variable of Low..High (Step).
    int Ask(const TAbstrParameters* owner, int low, int high, int step = 1)
    {
        // Only owner and range are filled. Map turns the object's current value into a number in
        // the range: for example, 0.2 on 48..72 gives 48 + 0.2 * 24 = 52.8, which comes back as
        // 52. The const_cast is needed because Owner takes a non-const pointer.
        TVariableProperties v;
        v.Owner = const_cast<TAbstrParameters*>(owner);
        v.Low = low;
        v.High = high;
        v.Step = step;
        return Algo->Map(Env, v);
    }

    FakeCompEnvironment Env;
    std::unique_ptr<TAlgoParms> Algo;
    TestTrack First{Engine, {QStringLiteral("Pitch")}};
    TestTrack Second{Engine, {QStringLiteral("Pitch")}};
};

// A row's three fields in a version-405 block; `on` < 0 for a 401 row.
QByteArray row(int on, const char* value, const char* rewrite)
{
    return (on < 0 ? QByteArray() : bytes({on})) + name(value) + name(rewrite);
}

}  // namespace

TEST_F(LetterScan, EachStepAndEachChangeOfAskerTakesTheNextValue)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        int low, high, step;
        int tracks;
        std::vector<int> expected;  // per step, per track
    };
    // Trace of the two-track row: Compose moves to 0.1 and First gets 10. Second is a new asker,
    // so the walk moves to 0.5 and it gets 50. The next Compose moves to 0.9, but First is again a
    // change of asker, so the walk moves on to 0.1 and 0.9 is never handed out.
    const Case cases[] = {
        {"one track walks 0.2, 0.8 and starts again", {0.2f, 0.8f}, 48, 72, 1, 1, {52, 67, 52}},
        {"two tracks: each step's own value is passed over", {0.1f, 0.5f, 0.9f}, 0, 100, 1, 2, {10, 50, 10, 50}},
        {"Step 12 quantises 59 down to 48", {0.46f}, 48, 72, 12, 1, {48, 48}},
        {"no values: the middle", {}, 48, 72, 1, 2, {60, 60, 60, 60}},
        {"Step 0 leaves the value", {0.46f}, 48, 72, 0, 1, {59}},
        {"a negative range", {0.5f}, 10, -10, 1, 1, {0}},
    };
    // More traces: with Step 12, 0.46 gives 59, which falls to the step below counted from 48, so
    // 48. With no values, each request gets (48 + 72) / 2 = 60. The reversed range gives 10 + 0.5
    // * -20 = 0.
    for (const Case& c : cases) {
        Algo->SetValues(c.values);
        Algo->PreCompose(Env, 0, 960);
        std::vector<int> got;
        // Composes at 240-tick steps, each followed by one request per track, until as many
        // results have been gathered as the case expects.
        for (size_t step = 0; got.size() < c.expected.size(); ++step) {
            Algo->Compose(Env, int(step) * 240);
            for (int t = 0; t < c.tracks; ++t)
                got.push_back(Ask(t == 0 ? &First : &Second, c.low, c.high, c.step));
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(LetterScan, BeforeTheFirstAdvanceTheValueIsTheMiddle)
{
    Algo->SetValues({0.1f});
    Algo->PreCompose(Env, 0, 960);
    // No Compose has run, so the 0.1 in the list is not yet current and the range's middle, (48 +
    // 72) / 2, comes back.
    EXPECT_EQ(Ask(&First, 48, 72), 60);
}

TEST_F(LetterScan, AShorterListSwappedInDuringARunIsReadFromItsStart)
{
    Algo->SetValues({0.1f, 0.2f, 0.3f});
    Algo->PreCompose(Env, 0, 960);
    Algo->Compose(Env, 0);
    Algo->Compose(Env, 240);  // the walk now stands at the third value
    Algo->SetValues({0.75f});
    // The one-element list has no position where the old walk stood, so this Compose starts again
    // from its first value: current becomes 0.75, and 0..100 maps to 75.
    Algo->Compose(Env, 480);
    EXPECT_EQ(Algo->GetCurrent(), 0.75f);
    EXPECT_EQ(Ask(&First, 0, 100), 75);
}

TEST_F(LetterScan, AnInactiveObjectNeitherControlsNorAdvances)
{
    Algo->SetValues({0.1f, 0.9f});
    // With composition off, Compose reports inactive and leaves the walk alone, so current stays
    // 0.5, the same middle a range gets before the first advance.
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Env, 0, 960);
    EXPECT_EQ(Algo->Compose(Env, 0), TAbstrParameters::csInactive);
    EXPECT_EQ(Algo->GetCurrent(), 0.5f);
}

TEST_F(LetterScan, TheTextGivesTheValuesOfItsCharactersWhoseRowsAreOn)
{
    struct Case {
        const char* name;
        QString text;
        bool bOn;
        const char* bValue;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"both on", QStringLiteral("AB"), true, "0.75", {0.25f, 0.75f}},
        {"B off", QStringLiteral("AB"), false, "0.75", {0.25f}},
        {"a line break and a character past 126 give nothing", QStringLiteral("A\nB\u00e9"), true, "0.75", {0.25f, 0.75f}},
        {"a cell that is no number skips its character", QStringLiteral("ABA"), true, "x", {0.25f, 0.25f}},
        {"a cell the editing left as 0 and the separator", QStringLiteral("B"), true, "0.", {0.0f}},
    };
    for (const Case& c : cases) {
        // Each case starts from the object's rows and sets only A and B. RowOf gives a character's
        // index in the table of rows for codes 32 to 126.
        TMappingTable rows = Algo->Rows();
        rows[size_t(RowOf('A'))].Value = QStringLiteral("0.25");
        rows[size_t(RowOf('B'))].On = c.bOn;
        rows[size_t(RowOf('B'))].Value = QLatin1String(c.bValue);
        // Traces: "ABA" with B's cell "x" gives A's 0.25 twice and nothing for B; the line break
        // and é fall outside the rows and add nothing; "0." parses as 0.
        EXPECT_EQ(TextToValues(c.text, rows), c.expected) << c.name;
    }
    bool stopped = false;
    // A stop callback that answers true ends the conversion at once: the result is empty and the
    // flag reports the stop.
    EXPECT_TRUE(TextToValues(QStringLiteral("AB"), Algo->Rows(), [] { return true; }, &stopped).empty());
    EXPECT_TRUE(stopped);
}

TEST_F(LetterScan, ANewObjectHasEveryRowOnWithARandomValueAndNoRewrite)
{
    for (const TMappingRow& r : Algo->Rows()) {
        double value = -1;
        EXPECT_TRUE(r.On);
        // ParseValue must accept every generated cell, and the value it gives must lie in 0..1.
        EXPECT_TRUE(ParseValue(r.Value, value)) << qPrintable(r.Value);
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 1);
        EXPECT_TRUE(r.Rewrite.isEmpty());
    }
}

TEST_F(LetterScan, TheBlockHoldsTheRowsTheValuesTheTextAndTheVariables)
{
    AddTrack({QStringLiteral("Pitch")});
    Place(*Algo);
    Algo->SetControlVariableSelected(0, true);
    Algo->SetControlVariableMapping(0, 3);
    // Every row's random value is overwritten with "0" and its rewrite cleared, so the expected
    // bytes below don't depend on the random cells a new object starts with.
    for (TMappingRow& r : Algo->Rows()) {
        r.Value = QStringLiteral("0");
        r.Rewrite.clear();
    }
    TMappingRow& a = Algo->Rows()[size_t(RowOf('A'))];
    // Row A gets its switch off, a value and a rewrite, so that all three of its fields differ
    // from the other rows in the block.
    a = {false, QStringLiteral("0.25"), QStringLiteral("ab")};
    Algo->SetValues({0.25f, 0.75f});
    Algo->SetText(QStringLiteral("AB"));

    // Row by row in code order: the switch, the value cell, the rewrite.
    QByteArray expected = i32(405);
    for (int code = 32; code <= 126; ++code)
        expected += code == 'A' ? row(0, "0.25", "ab") : row(1, "0", "");
    // After the 95 rows come the value count and the floats, the text, the variable count, the one
    // variable's name with its mapping 3, and two closing bytes.
    expected += i32(2) + f32(0.25f) + f32(0.75f) + name("AB") + i32(1) + name("Pitch") + i32(3) + bytes({1, 0});
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    // A separate object that reads the block must hold the same rows, values, text and variable
    // settings and write back identical bytes.
    TAlgoParms read(&Factory, kt2mM, kLetterScanFlags);
    load(read, expected);
    EXPECT_TRUE(read.Rows() == Algo->Rows());
    EXPECT_EQ(read.GetValues(), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(read.GetText(), QStringLiteral("AB"));
    ASSERT_EQ(read.GetControlVariableCount(), 1);
    EXPECT_EQ(read.GetControlVariableName(0), QStringLiteral("Pitch"));
    EXPECT_TRUE(read.GetControlVariableSelected(0));
    EXPECT_EQ(read.GetControlVariableMapping(0), 3);
    EXPECT_EQ(blockOf(read).toHex(), expected.toHex());

    // The clone must carry everything the block holds.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), expected.toHex());
}

TEST_F(LetterScan, AnOldBlockHasNoSwitchesAndLeavesThemAsTheyAre)
{
    // A version-401 row has only the value cell and the rewrite, with no switch byte. The tail is
    // no values, the text "B" and no variables.
    QByteArray old = i32(401);
    for (int code = 32; code <= 126; ++code)
        old += row(-1, code == 'B' ? "0.5" : "0", "");
    old += i32(0) + name("B") + i32(0);

    TAlgoParms fresh(&Factory, kt2mM, kLetterScanFlags);
    load(fresh, old);
    for (const TMappingRow& r : fresh.Rows())
        EXPECT_TRUE(r.On);
    EXPECT_EQ(fresh.Rows()[size_t(RowOf('B'))].Value, QStringLiteral("0.5"));
    EXPECT_EQ(fresh.GetText(), QStringLiteral("B"));

    // Switching C off beforehand shows that loading a 401 block leaves the switches as they were
    // rather than turning them all on.
    Algo->Rows()[size_t(RowOf('C'))].On = false;
    load(*Algo, old);
    EXPECT_FALSE(Algo->Rows()[size_t(RowOf('C'))].On);
    EXPECT_TRUE(Algo->Rows()[size_t(RowOf('B'))].On);
}

TEST_F(LetterScan, ValueCellsTakeTheLocalDecimalSeparator)
{
    struct Case {
        const char* name;
        QLocale locale;
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {"a comma where the separator is a point", QLocale::c(), "0,5", "0.5"},
        {"a point where the separator is a comma", QLocale(QLocale::German), "0.5", "0,5"},
    };
    for (const Case& c : cases) {
        // The default locale is process-wide; TearDown restores C.
        QLocale::setDefault(c.locale);
        QByteArray block = i32(405);
        for (int code = 32; code <= 126; ++code)
            block += row(1, code == 'A' ? c.stored : "0", "");
        block += i32(0) + name("A") + i32(0);
        TAlgoParms read(&Factory, kt2mM, kLetterScanFlags);
        load(read, block);
        // Either separator in the stored cell is rewritten to the current locale's, and
        // TextToValues reads the cell as 0.5 in both locales.
        EXPECT_EQ(read.Rows()[size_t(RowOf('A'))].Value, QLatin1String(c.read)) << c.name;
        EXPECT_EQ(TextToValues(read.GetText(), read.Rows()), std::vector<float>{0.5f}) << c.name;
    }
}

TEST_F(LetterScan, ADamagedBlockIsRefusedWholeAndAnotherVersionIgnored)
{
    AddTrack({QStringLiteral("Pitch")});
    Place(*Algo);
    Algo->SetValues({0.5f});
    Algo->SetText(QStringLiteral("ABC"));
    const QByteArray good = blockOf(*Algo);

    TAlgoParms target(&Factory, kt2mM, kLetterScanFlags);
    // The good block holds "ABC", so a partial load would show here as a changed text.
    target.SetText(QStringLiteral("kept"));
    std::vector<kvblock::TBlockCase> cases;
    // Cuts every 37 bytes, from just past the version field up to short of the whole block.
    for (int cut = 4; cut < good.size(); cut += 37)
        cases.push_back({"cut short", good.left(cut), true});
    // Counts and lengths far beyond the bytes: the value count, the text's
    // length, the first value cell's length.
    const int valueCount = int(good.size() - (4 + 4 + name("ABC").size() + 4 + name("Pitch").size() + 4 + 2));
    const std::pair<int, int32_t> damages[] = {
        {valueCount, 0x40000000}, {valueCount, -1}, {valueCount + 8, 0x7FFFFFFF}, {5, 0x10000000}, {5, 0}};
    for (const auto& [offset, value] : damages) {
        QByteArray damaged = good;
        damaged.replace(offset, 4, i32(value));
        cases.push_back({"a count or length the bytes do not hold", damaged, true});
    }
    QByteArray other = good;
    // The same bytes under version 402.
    other.replace(0, 4, i32(402));
    cases.push_back({"another version", other, false});
    kvblock::expectBlocksChangeNothing(target, cases);
}

// The state the editor's watch compares stands for the block: it differs
// after a change exactly when the block does, text and values included,
// and stays small however long the text.
TEST_F(LetterScan, TheWatchedStateChangesExactlyWhenTheBlockDoes)
{
    Algo->SetText(QStringLiteral("AB"));
    Algo->SetValues({0.25f, 0.75f});
    struct Case {
        const char* name;
        std::function<void(TAlgoParms&)> change;
    };
    const std::vector<Case> cases{
        {"the same text set again", [](TAlgoParms& a) { a.SetText(QStringLiteral("AB")); }},
        {"another text", [](TAlgoParms& a) { a.SetText(QStringLiteral("ABA")); }},
        {"the same values set again", [](TAlgoParms& a) { a.SetValues({0.25f, 0.75f}); }},
        {"other values", [](TAlgoParms& a) { a.SetValues({0.25f}); }},
        {"a row switched off", [](TAlgoParms& a) { a.Rows()[size_t(RowOf('A'))].On = false; }},
        {"a rewrite string", [](TAlgoParms& a) { a.Rows()[size_t(RowOf('B'))].Rewrite = QStringLiteral("ab"); }},
        {"its own block read back", [](TAlgoParms& a) {
             QByteArray block = kvblock::blockOf(a);
             a.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
         }},
        {"another object's block", [](TAlgoParms& a) {
             TAlgoParms other(nullptr, kt2mM, kLetterScanFlags);
             other.SetText(QStringLiteral("xyz"));
             QByteArray block = kvblock::blockOf(other);
             a.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray block = kvblock::blockOf(*Algo);
        const QByteArray watched = Algo->EditedState();
        c.change(*Algo);
        // Whatever the change, including none at all, the watched state must differ from before
        // exactly when the block does.
        EXPECT_EQ(Algo->EditedState() != watched, kvblock::blockOf(*Algo) != block);
    }
    // A 100000-character text must still give a state under 4096 bytes, so the state can't carry
    // the text itself.
    Algo->SetText(QString(100000, QLatin1Char('a')));
    EXPECT_LT(Algo->EditedState().size(), 4096);
}
