// The sustain note's editor: a check list of the note tracks it can hold.
#pragma once

#include <QWidget>

class QListWidget;

namespace kvsustainnote {

class TAlgoParms;

extern const char* const kAboutText;

class THoldForm : public QWidget {
    Q_OBJECT
public:
    explicit THoldForm(TAlgoParms* parms);

    QListWidget* TracksList() const { return Tracks; }
    // One line per track of the object's list as it is now, named and
    // ticked by that track's own flag.
    void FillTracks();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TAlgoParms* Parms;
    QListWidget* Tracks;
};

}  // namespace kvsustainnote
