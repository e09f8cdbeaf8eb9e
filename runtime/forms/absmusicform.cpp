/*
 * Gives the abstract view base its constructor, with a default window title, and its default
 * destructor.
 */
#include "absmusicform.h"

TAbstrMusicForm::TAbstrMusicForm(QWidget* owner) : QWidget(owner)
{
    setWindowTitle(QStringLiteral("AbstrMusicForm"));
}

TAbstrMusicForm::~TAbstrMusicForm() = default;
