// "Instrumental Textures", driven offscreen with mouse clicks and keys
// through the object's NewTMEvent and EditTMEvent: the modal run is replaced
// by a script that shows the form, works its controls and ends it.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "blockbytes.h"
#include "kvalgoform.h"
#include "meiterator.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "scriptedsink.h"
#include "textureparms.h"
#include "texturesform.h"

using namespace kvtextures;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_texturesform"));

QByteArray texture(const char* name, std::initializer_list<int> bits)
{
    QByteArray b = i32(0x00FF00) + text(name) + i32(int32_t(bits.size()));
    for (int bit : bits)
        b += QByteArray(1, char(bit)) + '\0';
    return b;
}
QByteArray event(int time, int index) { return i32(time) + i32(480) + i32(index); }

// As the modal run shows a form: on the screen and active, so clicks land
// and focus moves.
void ShowForm(QDialog* dialog)
{
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
}

// A click on the check box of a line, where the list's style draws it.
void ClickCheck(QListWidget* list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(list->item(row));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = list->item(row)->text();
    const QRect check = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, check.center());
}

std::vector<bool> Checks(QListWidget* list)
{
    std::vector<bool> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(list->item(i)->checkState() == Qt::Checked);
    return out;
}

// Replaces the combo's text by typing, as the user does: a click into its
// text, all of it marked, the new text typed.
void Type(kvplugin::TNameCombo* combo, const char* text)
{
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(combo, QString::fromLatin1(text));
}

class TexturesForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        kvSetMessageSink(&Scripted);
        Place(Algo);
        for (const char* name : {"Track 1", "Track 2", "Track 3"})
            AddTrack(name);
    }

    // The steps run on the shown form; then "Ok" is clicked unless the
    // steps ended the form. A colour dialog is answered with ColourAnswer.
    void Script(std::function<void(TTexturesForm&)> steps)
    {
        Scripted.Script = [this, steps](QDialog* dialog) {
            if (auto* colours = qobject_cast<QColorDialog*>(dialog)) {
                DialogOpenedOn.push_back(colours->currentColor());
                colours->setCurrentColor(ColourAnswer);
                colours->accept();
                return;
            }
            auto* form = dynamic_cast<TTexturesForm*>(dialog);
            ASSERT_TRUE(form);
            ShowForm(form);
            if (steps)
                steps(*form);
            if (form->isVisible())
                QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
        };
    }
    // Textures A and B over the three tracks; events A [0, 480) and B at
    // 480, 960 and 1440.
    void LoadAB()
    {
        load(Algo, i32(401) + i32(1) + i32(0) + i32(2) + texture("A", {1, 1, 1}) + texture("B", {0, 1, 0}) + i32(4) +
                       event(0, 0) + event(480, 1) + event(960, 1) + event(1440, 1));
    }
    const TTextureGroup* At(int time) { return static_cast<const TTextureGroup*>(Algo.FindTMEvent(time, false)); }
    int EventCount()
    {
        int n = 0;
        std::unique_ptr<TMEIterator> it(Algo.GetTMEventEnumerator());
        for (TMEvent* e = it->First(); e; e = it->Next())
            ++n;
        return n;
    }
    QString TextureName(int index)
    {
        TTexture t;
        return Algo.GetTexture(index, t) ? t.Name : QStringLiteral("(none)");
    }

    ScriptedSink Scripted;  // in place of the world's recording sink
    TTextureParms Algo{&Factory, kTextureTypeID, kTextureFlags};
    QColor ColourAnswer{Qt::red};
    std::vector<QColor> DialogOpenedOn;
};

}  // namespace

TEST_F(TexturesForm, AnObjectWithoutTexturesGetsNewTexture0OnEveryTrack)
{
    TTexturesForm form(&Algo);
    ShowForm(&form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Instrumental Textures"));
    EXPECT_EQ(form.size(), QSize(321, 313));
    EXPECT_EQ(form.ColorPanel->toolTip(), QStringLiteral("Display Color"));
    EXPECT_EQ(std::make_tuple(form.NewTexture->text(), form.DeleteTexture->text(), form.CloseBtn->text()),
              std::make_tuple(QStringLiteral("New"), QStringLiteral("Delete"), QStringLiteral("Ok")));
    EXPECT_EQ(form.TextureCombo->currentText(), QStringLiteral("New Texture 0"));
    EXPECT_EQ(Algo.TextureCount(), 1);
    ASSERT_EQ(form.TracksList->count(), 3);
    EXPECT_EQ(form.TracksList->item(2)->text(), QStringLiteral("Track 3"));
    EXPECT_EQ(Checks(form.TracksList), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(form.ColorPanel->GetColor(), 0x7DA8FF);
    EXPECT_EQ(form.CurrentTextureIndex, -1);
}

TEST_F(TexturesForm, TheEditedEventsTextureIsShownWithItsChecks)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        EXPECT_EQ(f.TextureCombo->currentText(), QStringLiteral("B"));
        EXPECT_EQ(Checks(f.TracksList), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x00FF00);
    });
    Algo.EditTMEvent(At(960));
    EXPECT_EQ(Scripted.Dialogs.size(), 1);
}

TEST_F(TexturesForm, ClickingACheckCopiesEveryCheckIntoTheMask)
{
    LoadAB();
    Script([](TTexturesForm& f) { ClickCheck(f.TracksList, 2); });
    Algo.EditTMEvent(At(480));
    TTexture b;
    ASSERT_TRUE(Algo.GetTexture(1, b));
    EXPECT_EQ(b.TrackMask, (std::vector<bool>{false, true, true}));
}

TEST_F(TexturesForm, DeletingATextureRemovesItsEventsButNotTheOneEdited)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        QTest::keyClick(f.TextureCombo, Qt::Key_Down);  // B
        QTest::mouseClick(f.DeleteTexture, Qt::LeftButton);
        EXPECT_EQ(f.TextureCombo->count(), 1);
        EXPECT_EQ(f.TextureCombo->currentText(), QStringLiteral("A"));
    });
    Algo.EditTMEvent(At(0));
    EXPECT_EQ(Algo.TextureCount(), 1);
    EXPECT_EQ(EventCount(), 1) << "B's three events are gone";

    // The texture of the event being edited: the event stays, with the
    // first texture left.
    LoadAB();
    const TTextureGroup* edited = At(480);
    Script([](TTexturesForm& f) { QTest::mouseClick(f.DeleteTexture, Qt::LeftButton); });
    Algo.EditTMEvent(edited);
    EXPECT_EQ(EventCount(), 2);
    ASSERT_EQ(At(480), edited);
    EXPECT_EQ(edited->Texture->Name, QStringLiteral("A"));
}

TEST_F(TexturesForm, DeleteDoesNothingWithOneTextureOrTypedText)
{
    struct Case {
        const char* name;
        bool twoTextures;
        bool typed;
    };
    const Case cases[] = {{"one texture", false, false}, {"typed text", true, true}};
    for (const Case& c : cases) {
        if (c.twoTextures)
            LoadAB();
        else
            load(Algo, i32(401) + i32(1) + i32(0) + i32(1) + texture("A", {1, 1, 1}) + i32(1) + event(0, 0));
        const int textures = Algo.TextureCount();
        const int events = EventCount();
        Script([&](TTexturesForm& f) {
            if (c.typed)
                Type(f.TextureCombo, "Whatever");
            QTest::mouseClick(f.DeleteTexture, Qt::LeftButton);
        });
        Algo.EditTMEvent(At(0));
        EXPECT_EQ(Algo.TextureCount(), textures) << c.name;
        EXPECT_EQ(EventCount(), events) << c.name;
    }
}

TEST_F(TexturesForm, TypingRenamesTheSelectedTextureAndOkGivesItToTheEvent)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        QTest::keyClick(f.TextureCombo, Qt::Key_Down);  // B
        EXPECT_EQ(f.CurrentTextureIndex, 1);
        Type(f.TextureCombo, "Strings");
        EXPECT_EQ(f.TextureCombo->itemText(1), QStringLiteral("Strings"));
        EXPECT_EQ(f.TextureCombo->SelectedIndex(), -1) << "typed text is no selection";
    });
    Algo.EditTMEvent(At(0));
    EXPECT_EQ(TextureName(1), QStringLiteral("Strings"));
    EXPECT_EQ(At(0)->Texture->Name, QStringLiteral("Strings"));
}

// The form opens on the edited event's texture with no pick from the list:
// what is typed names that texture, and typing goes on naming it after the
// box was left and clicked again.
TEST_F(TexturesForm, TypingWithoutAPickRenamesTheTextureShown)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        QTest::mouseClick(f.TextureCombo->lineEdit(), Qt::LeftButton);
        QTest::keyClick(f.TextureCombo, Qt::Key_End);
        QTest::keyClicks(f.TextureCombo, QStringLiteral("X"));
        QTest::mouseClick(f.TracksList->viewport(), Qt::LeftButton, {},
                          QPoint(5, f.TracksList->viewport()->height() - 5));
        QTest::mouseClick(f.TextureCombo->lineEdit(), Qt::LeftButton);
        QTest::keyClick(f.TextureCombo, Qt::Key_End);
        QTest::keyClicks(f.TextureCombo, QStringLiteral("Y"));
    });
    Algo.EditTMEvent(At(480));
    EXPECT_EQ(TextureName(0), QStringLiteral("A"));
    EXPECT_EQ(TextureName(1), QStringLiteral("BXY"));
    EXPECT_EQ(At(480)->Texture->Name, QStringLiteral("BXY"));
}

TEST_F(TexturesForm, LeavingTheComboSelectsTheRenamedItemAgain)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        QTest::keyClick(f.TextureCombo, Qt::Key_Down);
        Type(f.TextureCombo, "Brass");
        // A click below the lines of the list takes the focus from the combo.
        QTest::mouseClick(f.TracksList->viewport(), Qt::LeftButton, {},
                          QPoint(5, f.TracksList->viewport()->height() - 5));
        EXPECT_EQ(f.CurrentTextureIndex, -1);
        EXPECT_EQ(f.TextureCombo->SelectedIndex(), 1);
        QTest::mouseClick(f.DeleteTexture, Qt::LeftButton);  // a selection again: deleted
    });
    Algo.EditTMEvent(At(0));
    EXPECT_EQ(Algo.TextureCount(), 1);
    EXPECT_EQ(TextureName(0), QStringLiteral("A"));
}

TEST_F(TexturesForm, NewAddsANumberedTextureOnEveryTrackAndSelectsIt)
{
    LoadAB();
    Script([](TTexturesForm& f) {
        QTest::mouseClick(f.NewTexture, Qt::LeftButton);
        EXPECT_EQ(f.TextureCombo->currentText(), QStringLiteral("New Texture 2"));
        EXPECT_EQ(f.TextureCombo->SelectedIndex(), 2);
        EXPECT_EQ(Checks(f.TracksList), (std::vector<bool>{true, true, true}));
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x7DA8FF);
    });
    Algo.EditTMEvent(At(0));
    EXPECT_EQ(Algo.TextureCount(), 3);
    EXPECT_EQ(At(0)->Texture->Name, QStringLiteral("New Texture 2")) << "Ok takes the selected texture";
}

TEST_F(TexturesForm, TheColourPanelGivesTheSelectedTextureTheChosenColour)
{
    LoadAB();
    ColourAnswer = QColor(0x10, 0x20, 0x30);
    Script([](TTexturesForm& f) {
        QTest::mouseClick(f.ColorPanel, Qt::LeftButton);
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x302010);
    });
    Algo.EditTMEvent(At(0));
    TTexture a;
    ASSERT_TRUE(Algo.GetTexture(0, a));
    EXPECT_EQ(a.Colour, 0x302010);
}

// The colour dialog opens on the colour last chosen in it, black at first,
// not on the panel's colour.
TEST_F(TexturesForm, TheColourDialogOpensOnItsLastChoice)
{
    LoadAB();
    Script([this](TTexturesForm& f) {
        ColourAnswer = QColor(0x10, 0x20, 0x30);
        QTest::mouseClick(f.ColorPanel, Qt::LeftButton);
        ColourAnswer = QColor(0x40, 0x50, 0x60);
        QTest::mouseClick(f.ColorPanel, Qt::LeftButton);
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x605040);
    });
    Algo.EditTMEvent(At(0));
    EXPECT_EQ(DialogOpenedOn, (std::vector<QColor>{QColor(0, 0, 0), QColor(0x10, 0x20, 0x30)}));
}

TEST_F(TexturesForm, ANewEventOpensTheEditorOnItself)
{
    Script([](TTexturesForm& f) {
        EXPECT_EQ(f.TextureCombo->currentText(), QStringLiteral("Texture"));
        EXPECT_EQ(Checks(f.TracksList), (std::vector<bool>{true, true, true}));
    });
    const auto* e = static_cast<const TTextureGroup*>(Algo.NewTMEvent(0, 960));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Texture->Name, QStringLiteral("Texture"));
    EXPECT_EQ(Algo.GetEditingEvent(), nullptr);
}
