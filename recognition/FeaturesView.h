// What the composition-analysis dialog shows and does, without a window: the tuning line, the key
// rows, the bars beside them, accepting a key and analysing the notes again. The dialog
// (recognition/ui/ShowFeaturesForm.h) is a thin layer over TFeaturesView.
#pragma once

#include "recognition/Features.h"

#include <string>
#include <vector>

class TNotes;

// The tuning group: whether the detune line shows, its text and the comment.
struct TTuningView {
    bool DetailsVisible = false;
    std::string Tuning;
    std::string Comment;
};
TTuningView MakeTuningView(const TTuningInfo& tuning);

// The detune truncated to whole cents, "+" in front when the detune is above 0, then " cent".
std::string FormatDetune(double detune);

// The number of ranking entries shown: in ranking order while the distance is below about three
// times the best and at most 4. The best key is always shown, also when its distance is 0.
int CountShownKeys(const TTonalityMap& ranking);

// Width share of a key's bar: min(best, 0.003) / max(distance, 0.00001).
double KeyBarRatio(double bestDistance, double distance);

// The bar inside a cell from left..right, top..bottom: {left, top, right, bottom}.
struct TBarRect {
    int Left, Top, Right, Bottom;
};
TBarRect KeyBarRect(int left, int top, int right, int bottom, double ratio);

class TFeaturesView {
public:
    // Starts a showing. Without features the notes must hold a note: otherwise the message "Some notes
    // should be available to determine the tonality." is shown and false comes back (do not show the
    // dialog). Without features the ranking is estimated from the notes.
    bool Begin(const TFeatures* features, TNotes* notes);

    // The rows of the key grid after ShowTonalities: the key names (one "Unknown" row when nothing is
    // ranked), whether the grid and the accept button are enabled, and the current key.
    std::vector<std::string> KeyNames() const;
    bool GridEnabled() const { return ShownKeyCount > 0; }
    bool AcceptEnabled() const { return ShownKeyCount > 0 && Notes != nullptr; }
    bool CurrentKeyVisible() const { return Notes != nullptr; }
    std::string CurrentKeyName() const;
    // The ranking entry shown in the row (row 0 = the best), for the bars.
    double RowDistance(int row) const;
    double GetBestDistance() const { return BestDistance; }
    int GetShownKeyCount() const { return ShownKeyCount; }

    // Writes the key of the row into the notes; false (nothing done) without notes, without rows or
    // for a row that is not shown.
    bool Accept(int row);
    // Ranks the keys from the notes again; false (and the message shown) when there is no note.
    bool Redetermine();
    // The end of a showing: whether the caller's data changed; the features, when given, receive the
    // dialog's copy.
    bool End(TFeatures* features) const;

    const TFeatures& GetFeatures() const { return Features; }

private:
    void ShowTonalities();

    TFeatures Features;
    TNotes* Notes = nullptr;
    bool Redetermined = false;
    bool Accepted = false;
    int ShownKeyCount = 0;
    double BestDistance = 0;
};
