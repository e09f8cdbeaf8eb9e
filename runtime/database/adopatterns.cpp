/*
 * Gives the preset window's behaviour to the algorithm database's pattern table. Only the
 * repository description and the text shown when nothing is saved differ.
 */
#include "adopatterns.h"

namespace {

const TRepositoryKind PatternKind = {"Korvane Pattern Repository",
                                     dfAlgoData,
                                     "tblPatternData",
                                     "PatternData",
                                     "pattern",
                                     {QStringLiteral("Name"), QStringLiteral("Description")},
                                     {180, 180},
                                     335,
                                     306,
                                     true};

// Handed to the preset window, which shows it when a load finds no entry of the kind.
const char* const NoPatternsText = "NO saved DATA exist for this component.";

}  // namespace

TADOForm::TADOForm(QWidget* owner) : TADOPresetForm(owner, PatternKind, NoPatternsText) {}
