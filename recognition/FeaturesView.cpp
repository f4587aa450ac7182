/*
 * Chooses which ranked keys to show and carries out the user's choices on them. Begin fills
 * Features from the caller's copy or by estimating from the notes, then ShowTonalities derives
 * ShownKeyCount and BestDistance. KeyNames, RowDistance and Accept step through the ranking by row
 * and rely on that count matching it, so a changed ranking needs ShowTonalities again. End hands
 * the copy back and reports whether something changed.
 */
#include "recognition/FeaturesView.h"

#include "foundation/MessageBoxes.h"
#include "foundation/Msgs.h"
#include "model/Notes.h"
#include "recognition/KeyEstimation.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int MaxShownKeys = 4;

void ShowNoNotesError()
{
    ShowError(TranslateText("Some notes should be available to determine the tonality.", 10546));
}

bool HasNotes(const TNotes* notes)
{
    return notes && notes->GetNoteCount() > 0;
}

} // namespace

std::string FormatDetune(double detune)
{
    // The cast drops the fraction towards zero: 12.7 gives "+12 cent" and -3.9 gives "-3 cent".
    const int cents = static_cast<int>(detune);
    std::string text = detune > 0 ? "+" : "";
    return text + std::to_string(cents) + TranslateText(" cent", 10180);
}

TTuningView MakeTuningView(const TTuningInfo& tuning)
{
    TTuningView view;
    view.Comment = tuning.Comment;
    if (tuning.State == TTuningInfo::Detected) {
        view.DetailsVisible = true;
        view.Tuning = FormatDetune(tuning.Detune);
    } else if (tuning.State == TTuningInfo::Unknown) {
        view.Comment = TranslateText("Tuning info is not available.", 10181);
    }
    return view;
}

int CountShownKeys(const TTonalityMap& ranking)
{
    if (ranking.empty())
        return 0;
    const double best = ranking.begin()->first;
    int count = 1; // the best key, whatever its distance
    for (auto entry = std::next(ranking.begin()); entry != ranking.end() && count < MaxShownKeys; ++entry) {
        // With a best distance of 0.002, an entry at 0.006 is shown (0.00198 < 0.002) and one at
        // 0.0061 ends the list. A best distance of 0 lets no later entry with a distance of 0 or
        // more pass.
        if (!(entry->first * 0.33 < best))
            break;
        ++count;
    }
    return count;
}

double KeyBarRatio(double bestDistance, double distance)
{
    // The cap of 0.003 shortens even the best bar when the match is poor: best and distance both
    // 0.006 give 0.5. The floor on the divisor prevents a division by zero.
    return std::min(bestDistance, 0.003) / std::max(distance, 0.00001);
}

TBarRect KeyBarRect(int left, int top, int right, int bottom, double ratio)
{
    // Ratio 1 leaves a margin of 5 on both sides. A cell from 0 to 110 with ratio 0.5 ends its bar
    // at 100 * 0.5 + 5 = 55.
    return {left + 5, top + 5, static_cast<int>(left + (right - left - 10) * ratio + 5), bottom - 5};
}

bool TFeaturesView::Begin(const TFeatures* features, TNotes* notes)
{
    if (features) {
        Features = *features;
    } else {
        if (!HasNotes(notes)) {
            ShowNoNotesError();
            return false;
        }
        Features = TFeatures();
        EstimateTonalities(*notes, Features.Tonalities);
    }
    // Notes may be null here when features were given; accepting and analysing again are then
    // refused.
    Notes = notes;
    Redetermined = false;
    Accepted = false;
    ShowTonalities();
    return true;
}

void TFeaturesView::ShowTonalities()
{
    ShownKeyCount = CountShownKeys(Features.Tonalities);
    BestDistance = Features.Tonalities.empty() ? 0 : Features.Tonalities.begin()->first;
}

std::vector<std::string> TFeaturesView::KeyNames() const
{
    if (ShownKeyCount == 0)
        return {TranslateText("Unknown", 10549)};
    std::vector<std::string> names;
    auto entry = Features.Tonalities.begin();
    for (int row = 0; row < ShownKeyCount; ++row, ++entry)
        names.push_back(GetTonalityName(entry->second));
    return names;
}

std::string TFeaturesView::CurrentKeyName() const
{
    if (!Notes)
        return {};
    return GetTonalityName(KeySignatureToTonality(Notes->Key, !Notes->Minor));
}

double TFeaturesView::RowDistance(int row) const
{
    if (row < 0 || row >= ShownKeyCount)
        return 0;
    return std::next(Features.Tonalities.begin(), row)->first;
}

bool TFeaturesView::Accept(int row)
{
    if (!Notes || ShownKeyCount == 0 || row < 0 || row >= ShownKeyCount)
        return false;
    const TTonality& tonality = std::next(Features.Tonalities.begin(), row)->second;
    Notes->Key = static_cast<std::int8_t>(TonalityToKeySignature(tonality));
    Notes->Minor = !tonality.Major;
    Accepted = true;
    return true;
}

bool TFeaturesView::Redetermine()
{
    if (!HasNotes(Notes)) {
        ShowNoNotesError();
        return false;
    }
    // The ranking is replaced in place, so the row count and best distance must be derived again
    // below before a row is read.
    EstimateTonalities(*Notes, Features.Tonalities);
    Redetermined = true;
    ShowTonalities();
    return true;
}

bool TFeaturesView::End(TFeatures* features) const
{
    // Without a place for the features a new ranking is not handed over, so just a key written
    // into the notes counts as a change.
    if (!features)
        return Accepted;
    *features = Features;
    return Accepted || Redetermined;
}
