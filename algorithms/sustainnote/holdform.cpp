// The sustain note's editor: see holdform.h.
#include "holdform.h"

#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "abstrmusicobject.h"
#include "algoparms.h"
#include "kvalgoform.h"

namespace kvsustainnote {

const char* const kAboutText = "Sustain Note v5.0";

THoldForm::THoldForm(TAlgoParms* parms)
    : QWidget(nullptr, Qt::Window), Parms(parms), Tracks(new QListWidget(this))
{
    setWindowTitle(QStringLiteral("Hold Last Pitch"));
    Tracks->setObjectName(QStringLiteral("TracksList"));
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    kvplugin::AddHelpAndAbout(menus, parms, QLatin1String(kAboutText));
    layout->setMenuBar(menus);
    layout->addWidget(Tracks, 1);
    QPushButton* ok = kvplugin::AddOkButton(this, nullptr);
    ok->setDefault(true);
    layout->addWidget(ok, 0, Qt::AlignLeft);
    resize(260, 240);
    // The row index goes straight into the flags, so the list's order must match GetTrackList, as
    // FillTracks builds it.
    connect(Tracks, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        Parms->SetTrackChecked(Tracks->row(item), item->checkState() == Qt::Checked);
    });
}

// Every show refills the list from the object, so it matches the tree as it is.
void THoldForm::showEvent(QShowEvent* event)
{
    FillTracks();
    QWidget::showEvent(event);
}

void THoldForm::FillTracks()
{
    // Signals are blocked while filling, so setting each check state does not write back into the
    // flags.
    const QSignalBlocker quiet(Tracks);
    Tracks->clear();
    const std::vector<bool> checked = Parms->GetTrackChecked();
    const auto& tracks = Parms->GetTrackList();
    for (size_t i = 0; i < tracks.size(); ++i) {
        TAbstrMusicObject* owner = tracks[i]->GetOwner();
        auto* item = new QListWidgetItem(owner ? owner->GetName() : QString(), Tracks);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A track the ticks do not reach yet is held, as it will be once
        // they are fitted to the tracks.
        item->setCheckState(i >= checked.size() || checked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace kvsustainnote
