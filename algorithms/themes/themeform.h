// "Thematic Sequence": the modal editor of one theme event (its theme,
// transposition, mirror, inversion and tracks) and of the object's themes.
// Every change reaches the object at once; closing gives the event the theme
// the combo shows.
#pragma once

#include <QDialog>
#include <cstdint>

class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace kvplugin {
class TColorPanel;
class TNameCombo;
}  // namespace kvplugin

namespace kvthemes {

class TThemeParms;

class TThemeForm : public QDialog {
    Q_OBJECT
public:
    explicit TThemeForm(TThemeParms* parms);
    ~TThemeForm() override;

    // Runs the dialog modally.
    void Run();
    void done(int result) override;

    TThemeParms* Parms;
    int CurrentThemeIndex = -1;  // the theme the combo shows

    kvplugin::TNameCombo* ThemeCombo;
    kvplugin::TColorPanel* ColorPanel;
    QToolButton* NewTheme;
    QToolButton* DeleteTheme;
    QSpinBox* Transpose;
    QToolButton* InvertBtn;
    QSpinBox* Mirror;
    QToolButton* MirrorBtn;
    QPushButton* CloseBtn;
    QMenu* ThemeTracks;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void FillCombo();
    void ShowColour();
    void ThemeComboClick(int index);
    void ThemeComboKeyUp();
    void ColorPanelChosen(int32_t colour);
    void NewThemeClick();
    void DeleteThemeClick();
    void MirrorBtnClick(bool down);
    void InvertBtnClick(bool down);

    bool Shown = false;
};

}  // namespace kvthemes
