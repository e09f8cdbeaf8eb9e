// "Instrumental Textures": the modal editor of a texture object's textures
// (names, colours, which tracks each switches on) and of the texture of the
// event being edited. Texture edits reach the object at once; "Ok" gives the
// event its texture.
#pragma once

#include <QDialog>
#include <cstdint>

class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace kvplugin {
class TColorPanel;
class TNameCombo;
}  // namespace kvplugin

namespace kvtextures {

class TTextureParms;

class TTexturesForm : public QDialog {
    Q_OBJECT
public:
    explicit TTexturesForm(TTextureParms* parms);
    ~TTexturesForm() override;

    // Runs the dialog modally.
    void Run();

    TTextureParms* Parms;
    int CurrentTextureIndex = -1;  // the texture whose name the combo edits

    kvplugin::TNameCombo* TextureCombo;
    QListWidget* TracksList;
    kvplugin::TColorPanel* ColorPanel;
    QToolButton* NewTexture;
    QToolButton* DeleteTexture;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ShowChecks();
    void TracksListClickCheck(QListWidgetItem* item);
    void TextureComboClick(int index);
    void TextureComboKeyUp();
    void TextureComboExit();
    void ColorPanelChosen(int32_t colour);
    void NewTextureClick();
    void DeleteTextureClick();
    void CloseBtnClick();
    void FillCombo();

    bool Shown = false;
    bool ShowingChecks = false;
};

}  // namespace kvtextures
