// The sample projects and the templates, each a recipe that builds one
// composition in a sample world. A new algorithm kind gets its sample by one
// more recipe function and one more row of its table.
#pragma once

#include <vector>

#include "sampleworld.h"

struct TRecipe {
    // The file's name, which is the caption the program shows for it.
    const char* File;
    TRoot (*Build)(TSampleWorld& world);
};

// The projects of "Sample Projects", and of "Templates".
const std::vector<TRecipe>& SampleRecipes();
const std::vector<TRecipe>& TemplateRecipes();
