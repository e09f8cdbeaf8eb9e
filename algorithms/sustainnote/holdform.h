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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillTracks();

    TAlgoParms* Parms;
    QListWidget* Tracks;
};

}  // namespace kvsustainnote
