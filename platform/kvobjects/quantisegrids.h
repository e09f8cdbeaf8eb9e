#pragma once
// The quantise grids of the editor view's menu, in its order: the view's
// quantise button and the algorithmic paste's grid choices offer the same.
struct TQuantiseGrid {
    const char* Caption;
    int Ticks;
};

inline constexpr TQuantiseGrid kvQuantiseGrids[] = {
    {"Dotted Whole (1440)", 1440},     {"Whole Note (960)", 960},
    {"Dotted Half (720)", 720},        {"Whole Triplet (640)", 640},
    {"Half Note (480)", 480},          {"Dotted Quarter (360)", 360},
    {"Half Triplet (320)", 320},       {"Quarter Note (240)", 240},
    {"Dotted Eighth (180)", 180},      {"Quarter Triplet (160)", 160},
    {"Eighth Note (120)", 120},        {"Dotted Sixteenth (90)", 90},
    {"Eigth Triplet (80)", 80},        {"Sixteenth (60)", 60},
    {"Dotted Thirty-second (45)", 45}, {"Sixteenth Triplet (40)", 40},
    {"Thirty-second  Note (30)", 30},  {"Thirty-second  Triplet (20)", 20},
};
inline constexpr int kvQuantiseGridCount = int(sizeof kvQuantiseGrids / sizeof kvQuantiseGrids[0]);
