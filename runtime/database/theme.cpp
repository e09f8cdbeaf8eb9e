/*
 * Lets the user pick note tracks of a composition and stores their notes in the time range as a
 * theme. Prepare fills Tracks and adds one unchecked item per track in the same order, so item i
 * stands for Tracks[i]. Execute calls Prepare before showing the window. On OK, accept reads the
 * check marks by position, builds the blob with BuildThemeData and stores it through a theme
 * repository window that exists only for that call.
 */
#include "theme.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrfactory.h"
#include "abstrparameters.h"
#include "adothemes.h"
#include "kvmessages.h"
#include "midirecords.h"
#include "repositoryblobs.h"
#include "repositoryform.h"

namespace {

// The texts the user sees, in one place.
const char* const CaptionText = "Select Tracks to include in Theme";
const char* const OKText = "OK";
const char* const CancelText = "Cancel";

// The track list lays its items out in two columns, each half the list's
// width: down the first, then down the second, then scrolling sideways.
class TTwoColumnList : public QListWidget {
public:
    explicit TTwoColumnList(QWidget* parent) : QListWidget(parent)
    {
        setFlow(QListView::TopToBottom);
        setWrapping(true);
        setResizeMode(QListView::Adjust);
        setUniformItemSizes(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Each cell is half the viewport wide and one text line plus 6 pixels high. The floor of 1
        // keeps the width above zero when the viewport has no width yet.
        setGridSize(QSize(std::max(viewport()->width() / 2, 1), fontMetrics().height() + 6));
        QListWidget::resizeEvent(event);
    }
};

}  // namespace

QByteArray BuildThemeData(TAbstrMusicObject* root, const TParametersVector& tracks, const std::vector<bool>& checked,
                          int start, int end)
{
    TTheme theme;
    // With no tracks the root itself supplies the key signature and base duration. Otherwise the
    // first track's owner leads to the composition.
    TAbstrMusicObject* composition = tracks.empty() ? root : tracks[0]->GetOwner();
    theme.KeySignature = CompositionAttribute(composition, "KeySignature");
    theme.BaseDuration = CompositionAttribute(composition, "BaseDuration");
    for (size_t i = 0; i < tracks.size(); ++i) {
        // A track with no matching check mark, because the vector is shorter, counts as unchecked.
        if (i >= checked.size() || !checked[i])
            continue;
        TMidiNoteSet notes;
        tracks[i]->DataToMidi(notes, start, end);
        std::vector<TThemeNote> block;
        for (MidiNote* note : notes) {
            TThemeNote n;
            // Times are relative to the range. For example, with start 480 a note at 600 is stored
            // at 120.
            n.Time = int32_t(note->Time) - start;
            n.Duration = int32_t(note->Duration);
            // Status is the track's position in Tracks, not among the checked ones. If tracks 0
            // and 2 are checked, their notes carry 0 and 2.
            n.Status = uint8_t(i);
            n.Note = note->Note;
            n.Velocity = note->Velocity;
            n.Articulation = note->Articulation;
            block.push_back(n);
            // Each note is freed here once it has been copied into the block.
            delete note;
        }
        // Every checked track adds a block, even when it has no notes in the range.
        theme.Tracks.push_back(std::move(block));
    }
    return WriteThemeBlob(theme);
}

TThemeForm::TThemeForm(QWidget* owner, TAbstrFactory* factory, TAbstrMusicObject* root, int start, int end)
    : QDialog(owner), Factory(factory), Root(root), StartTime(start), EndTime(end)
{
    setWindowTitle(QString::fromLatin1(CaptionText));
    resize(320, 300);
    auto* layout = new QVBoxLayout(this);
    FCheckList = new TTwoColumnList(this);
    FCheckList->setObjectName(QStringLiteral("CheckList"));
    QPalette tip = FCheckList->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    FCheckList->setPalette(tip);
    layout->addWidget(FCheckList, 1);
    auto* strip = new QHBoxLayout;
    FCloseBtn = new QPushButton(QString::fromLatin1(OKText), this);
    BitBtn2 = new QPushButton(QString::fromLatin1(CancelText), this);
    FCloseBtn->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    strip->addStretch(1);
    strip->addWidget(FCloseBtn);
    strip->addWidget(BitBtn2);
    layout->addLayout(strip);
    connect(FCloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TThemeForm::Prepare()
{
    Tracks.clear();
    FCheckList->clear();
    if (Root)
        Root->CollectParameters(Tracks, obfNoteTrack);
    for (TAbstrParameters* track : Tracks) {
        TAbstrMusicObject* owner = track->GetOwner();
        auto* item = new QListWidgetItem(owner ? owner->GetName() : QString(), FCheckList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

int TThemeForm::Execute()
{
    Prepare();
    kvExecModal(this);
    // The result is 0 whether the user chose OK or Cancel.
    return 0;
}

void TThemeForm::accept()
{
    std::vector<bool> checked;
    for (int i = 0; i < FCheckList->count(); ++i)
        checked.push_back(FCheckList->item(i)->checkState() == Qt::Checked);
    const QByteArray data = BuildThemeData(Root, Tracks, checked, StartTime, EndTime);
    {
        // The block ends the repository window's life before this dialog closes.
        TADOThemeForm repository(nullptr);
        repository.StoreTheme(data);
    }
    QDialog::accept();
}
