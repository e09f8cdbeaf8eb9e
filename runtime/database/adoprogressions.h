// The progression repository window: chord progressions stored by the chord
// progression tracks, listed with the length, time and key signature of the
// composition they came from, handed back as chord events, and auditioned
// chord after chord while the Audition button is held.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "abstrdbconnect.h"
#include "auditionclock.h"
#include "kvoutputcheck.h"
#include "repositoryblobs.h"
#include "repositoryform.h"

class QPushButton;
class TAbstrFactory;
class TAbstrIOController;
class TAbstrParameters;

class TADOProgForm : public TRepositoryForm {
public:
    TADOProgForm(QWidget* owner, TAbstrFactory* factory);
    ~TADOProgForm() override;

    // Stores the chords as a new record named after the track's object,
    // then shows the window; the stored record's ID whatever the user does.
    int Save(TAbstrParameters* track, const TChordEventList& chords);
    // Shows the stored progressions read-only; on OK the chosen record's
    // chords are appended to `chords`, its name given, its ID returned; 0
    // otherwise (and when none is stored: said with the stop beep).
    int Load(QString& name, TChordEventList& chords);

    // What the window does when it is shown: the controller asked for and
    // stopped, the Audition button enabled with one.
    void Prepare();
    // A new record from Encoded and the composition's values; its ID.
    int InsertProgression();

    void SetAuditionClock(std::unique_ptr<TAuditionClock> clock);
    QPushButton* AuditionButton() const { return PreviewBtn; }

    QString RecordName;
    QString TimeSigText;
    QString KeySigText;
    int MeasureCount = 0;
    TChordEventList AuditionChords;  // owned
    int AuditionIndex = -1;
    TPitchList SoundingPitches;

    void done(int result) override;

protected:
    void InsertClicked() override;
    void EditClicked() override;

private:
    // The composition's values for the record's list columns.
    void readComposition();
    void auditionDown();
    void auditionTick();
    void auditionUp();
    void sendAll(uint8_t status);
    void freeAuditionChords();

    TAbstrFactory* Factory;
    TAbstrDBConnect* Connection = nullptr;
    TAbstrIOController* Controller = nullptr;
    TKVOutputCheck Output;
    TAbstrParameters* Track = nullptr;
    QByteArray Encoded;
    QPushButton* PreviewBtn = nullptr;
    std::unique_ptr<TAuditionClock> Clock;
    bool Sounding = false;
};
