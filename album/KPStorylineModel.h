#pragma once
// One episode's storyline as the storyline page shows it; filled by its creator.
// A value; main thread.

#include <QString>

struct KPStorylineModel final {
    QString title;  // the episode's name
    QString intro;  // the episode's introduction

    bool operator==(const KPStorylineModel&) const = default;
};
