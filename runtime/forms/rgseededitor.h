// The seed dialog: fixes the seed of an object's random generator, takes
// the seed of the last run, or clears it so that every run takes a new one.
// It works only through the attributes "SeedValue" and "LastSeed", so it
// serves every kind. Each change is the object's as it is made.
#pragma once

#include "objectdialog.h"

class QLineEdit;
class QPushButton;

class KV_API TSeedForm : public TObjectDialog {
    Q_OBJECT
public:
    TSeedForm(QWidget* owner, TAbstrParameters* parameters);

    int SeedValue = 0;
    QLineEdit* Seed;
    QPushButton* LockBtn;
    QPushButton* UnlockBtn;
    QPushButton* OkBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SeedChange();
    // The seed shown into the object, marking a change.
    void Store();
};
