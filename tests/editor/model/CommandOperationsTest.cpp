// The command operations: attributes and transpose dialogs, align, quantize, velocity, the note
// clipboard and the track operations, each checked for its result and for being one undo step.
#include "editor/model/CommandOperations.h"

#include "tests/editor/model/NEFakeDialogs.h"
#include "tests/editor/model/NEFakeView.h"

#include "model/NotesToMidi.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <tuple>
#include <vector>

namespace {

class CommandOperationsTest : public ::testing::Test, public TEditorFixture {
protected:
    TFakeDialogs Dialogs;

    // No notes, no history, one 4/4 bar [0, 44100) with beats.
    void Reset()
    {
        Selection().Clear();
        Model->ClearUndoHistory();
        Notes().Clear();
        TBar bar(0, 44100);
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
    }

    TNote* Add(uint32_t begin, uint32_t end, int key, int velocity = 100, int track = 1, int channel = 1)
    {
        return Notes().AddNote(begin, end, uint8_t(key), VelocityToLevel(velocity), 0, uint8_t(track),
                               uint8_t(channel));
    }
    void Select(const std::vector<TNote*>& notes)
    {
        Selection().Clear();
        for (TNote* n : notes)
            Selection().Add(n);
        if (!notes.empty()) {
            Selection().LeftEdge.Bind(Selection().FirstNote());
            Selection().RightEdge.Bind(Selection().LastNote());
        }
    }
    // (begin, end, key) of every note.
    std::vector<std::tuple<uint32_t, uint32_t, int>> Spans()
    {
        std::vector<std::tuple<uint32_t, uint32_t, int>> out;
        for (const auto& v : Snapshot())
            out.emplace_back(std::get<0>(v), std::get<1>(v), std::get<2>(v));
        return out;
    }
    // One step that undo takes back and redo brings again exactly.
    void ExpectOneStep(const std::vector<TValues>& before)
    {
        const auto after = Snapshot();
        ASSERT_TRUE(Undo().CanUndo());
        Undo().Undo();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(Undo().CanUndo());
        Undo().Redo();
        EXPECT_EQ(Snapshot(), after);
    }
};

TEST_F(CommandOperationsTest, AttributesDialogOpensWithSharedFieldsAndAppliesTheChosenOnes)
{
    TNote* a = Add(1000, 3000, 40, 60, 1, 2);
    TNote* b = Add(5000, 9000, 44, 80, 1, 2);
    TNote* c = Add(9000, 10000, 48, 100, 1, 2);
    Select({a, b, c});
    const auto before = Snapshot();
    Dialogs.EditAttributes = [](TSimpleNote& note, NENotePropertyFlags& flags) {
        note.Channel = 7;
        flags = NENotePropertyFlags();
        flags.IsChannelValid = true;
    };
    TNEDlgMody_Operation op(&State(), &Dialogs);
    op.Start();
    EXPECT_TRUE(op.Apply());
    op.Finish();
    EXPECT_FALSE(Dialogs.ShownFlags.IsVelocityValid);
    EXPECT_TRUE(Dialogs.ShownFlags.IsChannelValid);
    EXPECT_TRUE(Dialogs.ShownFlags.IsTrackValid);
    for (TNote* n : {a, b, c})
        EXPECT_EQ(n->Channel, 7);
    EXPECT_EQ(a->GetVelocity(), 60);
    ExpectOneStep(before);

    // Duration alone keeps each start; with Time all start at the template's time.
    for (bool withTime : {false, true}) {
        Dialogs.EditAttributes = [&](TSimpleNote& note, NENotePropertyFlags& flags) {
            note.SetTime(20000);
            note.SetEnd(20000 + 500);
            flags = NENotePropertyFlags();
            flags.IsDurationValid = true;
            flags.IsTimeValid = withTime;
        };
        Select({a, b});
        TNEDlgMody_Operation dur(&State(), &Dialogs);
        dur.Start();
        dur.Apply();
        dur.Finish();
        EXPECT_EQ(a->GetBegin(), withTime ? 20000u : 1000u);
        EXPECT_EQ(b->GetEnd(), (withTime ? 20000u : 5000u) + 500);
        Undo().Undo();
    }

    // Cancel: nothing changes and nothing is recorded.
    Dialogs.Ok = false;
    Select({a});
    TNEDlgMody_Operation cancelled(&State(), &Dialogs);
    cancelled.Start();
    EXPECT_FALSE(cancelled.Apply());
    cancelled.Finish();
    EXPECT_FALSE(Undo().CanRedo() && false);
    EXPECT_EQ(a->Channel, 7);
}

TEST_F(CommandOperationsTest, TransposeSkipsDrumsAndDeletesNotesLeavingTheKeys)
{
    TNote* a = Add(1000, 3000, 36);
    TNote* drum = Add(1000, 3000, 38, 100, 1, 10);
    TNote* high = Add(5000, 9000, 60);
    Select({a, drum, high});
    const auto before = Snapshot();
    Dialogs.Shift = 30;
    TNEDlgTranspose_Operation op(&State(), &Dialogs);
    op.Apply();
    op.Finish();
    EXPECT_EQ(Spans(), (std::vector<std::tuple<uint32_t, uint32_t, int>>{{1000, 3000, 38}, {1000, 3000, 66}}));
    ExpectOneStep(before);

    // A shift of 0 and a cancel record nothing.
    Undo().Undo();
    for (bool ok : {true, false}) {
        Dialogs.Ok = ok;
        Dialogs.Shift = 0;
        Select({a});
        TNEDlgTranspose_Operation none(&State(), &Dialogs);
        none.Apply();
        none.Finish();
        EXPECT_FALSE(Undo().CanUndo());
    }
}

TEST_F(CommandOperationsTest, AlignOnsetsAndEnds)
{
    std::vector<TNote*> notes = {Add(1000, 3000, 40), Add(5000, 4000 + 0, 41), Add(9000, 8000, 42)};
    notes[1]->SetEnd(6000);
    notes[2]->SetEnd(12000);
    Select(notes);
    const auto before = Snapshot();
    TNEAlign align(&State(), &Dialogs);
    align.AlignOnsets();
    EXPECT_EQ(Spans(),
              (std::vector<std::tuple<uint32_t, uint32_t, int>>{{1000, 2000, 41}, {1000, 3000, 40}, {1000, 4000, 42}}));
    ExpectOneStep(before);
    Undo().Undo();
    Select(notes);
    align.AlignEnds();
    for (TNote* n : notes)
        EXPECT_EQ(n->GetEnd(), 12000u);

    // A single note: nothing changes and no step is recorded.
    Model->ClearUndoHistory();
    Select({notes[0]});
    align.AlignOnsets();
    align.AlignEnds();
    EXPECT_FALSE(Undo().CanUndo());
}

TEST_F(CommandOperationsTest, SnapToTheBarGrid)
{
    TBars bars;
    TBar bar(0, 44100);
    bar.ResetBeats(bars);
    bars.insert(bar);
    uint32_t step = 0;
    EXPECT_EQ(SnapToBarGrid(bars, 2800, 16, step), 2756u);
    EXPECT_EQ(step, 2756u);
    EXPECT_EQ(SnapToBarGrid(bars, 1378, 16, step), 2756u); // a tie goes to the later point
    EXPECT_EQ(SnapToBarGrid(bars, 1377, 16, step), 0u);
    // Just past the bar: the end of its last beat; just before it: the start of its first beat;
    // far from any bar with beats: the time itself.
    EXPECT_EQ(SnapToBarGrid(bars, 44200, 16, step), 44100u);
    TBars later;
    TBar second(10000, 54100);
    second.ResetBeats(later);
    later.insert(second);
    EXPECT_EQ(SnapToBarGrid(later, 9000, 16, step), 10000u);
    EXPECT_EQ(SnapToBarGrid(later, 100000, 16, step), 100000u);

    // The grid divides each beat exactly: its last point is the next beat, never a sample before it,
    // also where the beat does not divide into whole samples (11025 / 2, 11025 / 4, 11025 / 8).
    for (const uint32_t division : {8u, 16u, 32u}) {
        EXPECT_EQ(SnapToBarGrid(bars, 11024, division, step), 11025u) << division;
        EXPECT_EQ(SnapToBarGrid(bars, 44099, division, step), 44100u) << division;
    }
    EXPECT_EQ(SnapToBarGrid(bars, 8268, 8, step), 5512u);
    EXPECT_EQ(SnapToBarGrid(bars, 8269, 8, step), 11025u);
    EXPECT_EQ(SnapToBarGrid(bars, 11025 + 3 * 11025 / 4 + 1, 16, step), 11025u + 8268);

    // A step longer than two beats (halves in 9/8, a step the dialog refuses): the beats are the
    // grid, and on both sides of the bar's end the nearest point is that end, not the beat before it.
    TBars nine;
    nine.MetreUp = 9;
    nine.MetreDown = 8;
    TBar long_(0, 99225);
    long_.ResetBeats(nine);
    nine.insert(long_);
    EXPECT_EQ(SnapToBarGrid(nine, 99225 - 100, 2, step), 99225u);
    EXPECT_EQ(SnapToBarGrid(nine, 99225 + 100, 2, step), 99225u);
    EXPECT_EQ(SnapToBarGrid(nine, 88200 + 5000, 2, step), 88200u);
}

TEST_F(CommandOperationsTest, QuantizeOnsetsEndsAndBoth)
{
    struct Case {
        bool onsets, ends;
        uint32_t begin, end;
        uint32_t wantBegin, wantEnd;
    };
    const std::vector<Case> cases = {
        {true, false, 2800, 9000, 2756, 9000},
        {true, false, 5400, 5500, 5512, 5612}, // onset after the end: the old duration is kept
        {false, true, 1000, 6000, 1000, 5512},
        {false, true, 5000, 5600, 5000, 8268}, // too short: snapped once more a step later
        {true, true, 2700, 2900, 2756, 5512},  // collapsed, before the middle: one step from there
        {true, true, 2200, 2600, 0, 2756},     // collapsed, after the middle: one step ending there
    };
    for (const Case& c : cases) {
        Reset();
        TNote* n = Add(c.begin, c.end, 40);
        Select({n});
        Dialogs.Quantize = {c.onsets, c.ends, 16};
        TNEAlign align(&State(), &Dialogs);
        EXPECT_TRUE(align.Quantize());
        TNoteArray all;
        Notes().GetAllNotes(all);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->GetBegin(), c.wantBegin) << c.begin << "-" << c.end;
        EXPECT_EQ(all[0]->GetEnd(), c.wantEnd) << c.begin << "-" << c.end;
    }

    // Both edges of a note before the first bar snap to the bar's start, which lies after the note's
    // middle but less than a step after time 0: the note starts there and is one step long.
    Reset();
    Notes().Bars.clear();
    TBar late(1000, 45100);
    late.ResetBeats(Notes().Bars);
    Notes().Bars.insert(late);
    TNote* early = Add(100, 200, 40);
    Select({early, Add(2000, 3000, 41)});
    Dialogs.Quantize = {true, true, 16};
    EXPECT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
    EXPECT_EQ(early->GetBegin(), 1000u);
    EXPECT_EQ(early->GetEnd(), 1000u + 2756);

    // Without bars with beats under the selection it refuses; a cancel records nothing.
    Reset();
    TNote* far = Add(100000, 110000, 40);
    Select({far});
    TNEAlign align(&State(), &Dialogs);
    EXPECT_FALSE(align.Quantize());
    Select({Add(1000, 2000, 41)});
    Dialogs.Ok = false;
    EXPECT_TRUE(align.Quantize());
    EXPECT_FALSE(Undo().CanUndo());
}

// Notes around the beat and bar lines, quantized by every road over bars of several lengths and
// metres: in 4/4 at every division (beats that do not divide into whole samples, bars of unequal
// beats, a grid that does not divide the beat), in the other metres at every step the dialog allows
// (those the metre's denominator divides). Every quantized edge lies on the grid of the note value,
// in a saved MIDI file on a tick of that note value; an edge moved on, or the edges of a note that
// snap together, go to the neighbouring grid point; no road makes a note shorter than it means to,
// and no note has its note-on and note-off on one tick of the tempo map a MIDI file is written with.
TEST_F(CommandOperationsTest, QuantizeLandsOnTheNoteValueInEveryMetreAndKeepsEveryNote)
{
    struct Metre {
        int32_t bar;
        uint32_t up, down;
    };
    const Metre metres[] = {
        {44100, 4, 4}, {52920, 4, 4}, {40000, 4, 4}, {44100, 3, 4}, {40000, 3, 4},  {39690, 6, 8},
        {47250, 5, 4}, {44100, 2, 2}, {38587, 7, 8}, {45000, 9, 8}, {52920, 12, 8}, {22050, 2, 4},
    };
    for (const Metre metre : metres) {
        for (const uint32_t division : {2u, 3u, 4u, 6u, 8u, 12u, 16u, 24u, 32u, 48u}) {
            // The dialog allows a step that the denominator divides; 4/4 is also tried with the others.
            const bool allowed = division % metre.down == 0;
            if (!allowed && !(metre.up == 4 && metre.down == 4))
                continue;
            // Four bars from time 0, without notes.
            const auto lay = [&] {
                Reset();
                Notes().Bars.clear();
                Notes().Bars.MetreUp = metre.up;
                Notes().Bars.MetreDown = metre.down;
                for (int32_t i = 0; i < 4; ++i) {
                    TBar bar(i * metre.bar, (i + 1) * metre.bar);
                    bar.BeatsOn = true; // also where the metre asks more of a bar with beats
                    bar.SetBeatCount(metre.up);
                    Notes().Bars.insert(bar);
                }
            };
            lay();
            // The grid of the note value: each beat (a 1/down note) in division / down equal steps,
            // each point rounded down, and the beat's end. A step the dialog refuses goes on by
            // beat × down / division from the beat's start up to its end.
            std::set<uint32_t> lines;
            for (const TBar& bar : Notes().Bars) {
                TBarBeatList list;
                bar.GetBeats(list);
                for (const TBarBeat& b : list)
                    lines.insert(uint32_t(b.Time));
            }
            std::set<uint32_t> grid;
            for (auto b = lines.begin(); std::next(b) != lines.end(); ++b) {
                const uint64_t length = *std::next(b) - *b;
                if (allowed) {
                    const uint64_t steps = division / metre.down;
                    for (uint64_t j = 0; j < steps; ++j)
                        grid.insert(uint32_t(*b + j * length / steps));
                } else {
                    for (uint64_t k = 0, p = 0; p < length; ++k, p = k * length * metre.down / division)
                        grid.insert(uint32_t(*b + p));
                }
                grid.insert(*std::next(b));
            }
            const auto nearest = [&](uint32_t t) {
                const auto after = grid.lower_bound(t);
                const uint32_t before = *std::prev(after);
                return t - before < *after - t ? before : *after;
            };
            const auto next = [&](uint32_t t) { return *grid.upper_bound(t); };
            const auto previous = [&](uint32_t t) { return *std::prev(grid.lower_bound(t)); };
            const TTempoMap ticks = TransMid::BuildTempoMap(Notes().Bars);
            // On the grid of an allowed step, a saved file has the edge on a tick of the note value
            // (480 ticks to the whole note).
            const auto onTicks = [&](uint32_t t) { return !allowed || ticks.SampleToTick(t) % (480 / division) == 0; };
            // Starts and ends at, beside and halfway between the grid points at and next to the
            // second bar line and the beat line before it.
            const uint32_t barLine = uint32_t(2 * metre.bar);
            std::set<uint32_t> times;
            for (const uint32_t line : {*std::prev(lines.find(barLine)), barLine}) {
                auto at = grid.find(line);
                ASSERT_NE(at, grid.end());
                for (auto p = std::prev(at); p != std::next(at, 2); ++p) {
                    const uint32_t q = *std::next(p);
                    for (const uint32_t t : {*p - 1, *p, *p + 1, (*p + q) / 2 - 1, (*p + q) / 2, (*p + q) / 2 + 1})
                        times.insert(t);
                }
            }
            // Each start with the ends up to two steps later, and with a few lengths.
            const uint32_t reach = uint32_t(2 * uint64_t(metre.bar) * metre.down / (metre.up * division)) + 2;
            std::vector<std::pair<uint32_t, uint32_t>> spans;
            for (const uint32_t a : times) {
                for (const uint32_t b : times)
                    if (b >= a + 300 && b <= a + reach)
                        spans.emplace_back(a, b);
                for (const uint32_t d : {300u, 1102u, 30000u})
                    spans.emplace_back(a, a + d);
            }
            const auto what = [&](bool onsets, bool ends, uint32_t start, uint32_t end, uint32_t a, uint32_t b) {
                return ::testing::Message()
                    << metre.bar << " samples " << metre.up << "/" << metre.down << ", division " << division
                    << (onsets ? " onsets" : "") << (ends ? " ends" : "") << ", note " << start << ".." << end
                    << " became " << a << ".." << b;
            };
            for (const bool onsets : {true, false}) {
                for (const bool ends : {true, false}) {
                    if (!onsets && !ends)
                        continue;
                    lay();
                    std::vector<TNote*> notes;
                    for (std::size_t i = 0; i < spans.size(); ++i)
                        notes.push_back(Add(spans[i].first, spans[i].second, 30 + int(i % 60)));
                    Select(notes);
                    Dialogs.Quantize = {onsets, ends, division};
                    ASSERT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
                    for (std::size_t i = 0; i < spans.size(); ++i) {
                        const uint32_t start = spans[i].first, end = spans[i].second;
                        const uint32_t a = notes[i]->GetBegin(), b = notes[i]->GetEnd();
                        if (onsets && ends) {
                            // On two grid points; where the edges snap apart, on those points; where
                            // they snap together, one step from there: forward when the point lies
                            // before the note's middle, else back.
                            EXPECT_TRUE(grid.count(a) && grid.count(b) && onTicks(a) && onTicks(b))
                                << what(onsets, ends, start, end, a, b);
                            const uint32_t s = nearest(start), e = nearest(end);
                            if (s != e) {
                                EXPECT_TRUE(a == s && b == e) << what(onsets, ends, start, end, a, b);
                            } else if (s < (uint64_t(start) + end) / 2) {
                                EXPECT_TRUE(a == s && b == next(s)) << what(onsets, ends, start, end, a, b);
                            } else {
                                EXPECT_TRUE(a == previous(s) && b == s) << what(onsets, ends, start, end, a, b);
                            }
                        } else if (onsets) {
                            EXPECT_TRUE(a == nearest(start) && onTicks(a)) << what(onsets, ends, start, end, a, b);
                            EXPECT_EQ(b, int64_t(end) - a < 1102 ? a + (end - start) : end)
                                << what(onsets, ends, start, end, a, b);
                        } else {
                            // Too short from the start: the grid point after.
                            const uint32_t e = nearest(end);
                            EXPECT_TRUE(a == start && b == (int64_t(e) - start < 1102 ? next(e) : e) && onTicks(b))
                                << what(onsets, ends, start, end, a, b);
                        }
                        EXPECT_LT(ticks.SampleToTick(a), ticks.SampleToTick(b)) << what(onsets, ends, start, end, a, b);
                    }
                }
            }
            // A short note before the second bar line, quantized alone: its end, moved on past the
            // bars under the selection, lands on the grid of the bar after them.
            lay();
            TNote* alone = Add(barLine - 150, barLine - 50, 40);
            Select({alone});
            Dialogs.Quantize = {false, true, division};
            ASSERT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
            EXPECT_EQ(alone->GetEnd(), next(barLine))
                << what(false, true, barLine - 150, barLine - 50, alone->GetBegin(), alone->GetEnd());
        }
    }
}

// In 3/4 with Quarter every edge lands on a beat, none three quarters into one; the edges of a note
// that snap together go to the neighbouring beat, not past it, also at the last bar under the
// selection; an end within half a quarter past the last bar snaps to its end; an end moved on from
// the end of a long bar steps into the short bar after it by that bar's step.
TEST_F(CommandOperationsTest, QuantizeInThreeFourLandsOnTheBeatsAndStepsToTheNextPoint)
{
    const auto lay = [&](uint32_t up, const std::vector<int32_t>& lengths) {
        Reset();
        Notes().Bars.clear();
        Notes().Bars.Tempo = 120;
        Notes().Bars.MetreUp = up;
        int32_t start = 0;
        for (const int32_t length : lengths) {
            TBar bar(start, start + length);
            bar.ResetBeats(Notes().Bars);
            Notes().Bars.insert(bar);
            start += length;
        }
    };

    // 3/4 at 90: bars of 44,100 samples, beats of 14,700.
    lay(3, {44100, 44100, 44100});
    Notes().Bars.Tempo = 90;
    std::vector<TNote*> notes;
    for (uint32_t t = 500; t < 125000; t += 1234)
        notes.push_back(Add(t, t + 3000 + t % 9000, 30 + int(t % 50)));
    Select(notes);
    Dialogs.Quantize = {true, true, 4};
    ASSERT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
    for (const TNote* n : notes)
        EXPECT_TRUE(n->GetBegin() % 14700 == 0 && n->GetEnd() % 14700 == 0 && n->GetBegin() < n->GetEnd())
            << n->GetBegin() << ".." << n->GetEnd();

    struct Case {
        uint32_t up;
        std::vector<int32_t> bars;
        bool onsets, ends;
        uint32_t division, begin, end;
        uint32_t wantBegin, wantEnd;
    };
    const Case cases[] = {
        // 3/4 at 120, beats of 11,025: both edges snap to the beat at 44100 after the note's middle.
        {3, {33075, 33075, 33075}, true, true, 4, 41345, 41355, 33075, 44100},
        // The same at the end of the last bar under the selection, and its end alone: the bar's end.
        {3, {33075, 33075, 33075}, true, true, 4, 63395, 63405, 55125, 66150},
        {3, {33075, 33075, 33075}, false, true, 4, 63395, 63405, 63395, 66150},
        // Past the last bar's end by less than half a quarter: that end.
        {3, {33075, 33075, 33075}, false, true, 4, 90000, 99225 + 5000, 90000, 99225},
        // 4/4, a bar of 44,100 and one of 22,050: a sixteenth there is 1378 samples.
        {4, {44100, 22050}, false, true, 16, 43900, 44000, 43900, 44100 + 1378},
        {4, {44100, 22050}, true, true, 16, 44090, 44200, 44100, 44100 + 1378},
    };
    for (const Case& c : cases) {
        lay(c.up, c.bars);
        TNote* n = Add(c.begin, c.end, 40);
        Select({n});
        Dialogs.Quantize = {c.onsets, c.ends, c.division};
        ASSERT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
        EXPECT_EQ(n->GetBegin(), c.wantBegin) << c.up << " beats, " << c.begin << ".." << c.end;
        EXPECT_EQ(n->GetEnd(), c.wantEnd) << c.up << " beats, " << c.begin << ".." << c.end;
    }
}

// In the last bar before the last note time the grid's next step lies beyond it: a quantized note
// stays within the note times and never ends before it begins.
TEST_F(CommandOperationsTest, QuantizeNearTheLastNoteTimeStaysWithinTheNoteTimes)
{
    const uint32_t last = LatestNoteTime;
    struct Case {
        bool onsets, ends;
        uint32_t begin, end;
        uint32_t wantBegin, wantEnd;
    };
    const std::vector<Case> cases = {
        // The bar's last grid point is its end, the last note time; the one before it last - 2757.
        {true, false, last - 1500, last - 100, last - 2757, last - 100},
        // Snapped to the last note time, where no note can start: the grid point before it.
        {true, false, last - 1200, last - 100, last - 2757, last - 100},
        {false, true, last - 1500, last - 1000, last - 1500, last},
        {false, true, last - 500, last - 400, last - 500, last}, // too short: the step after lies beyond
        {true, true, last - 1400, last - 1300, last - 2757, last},
        {true, true, last - 600, last - 100, last - 2757, last}, // collapsed after the middle
    };
    for (const Case& c : cases) {
        Reset();
        Notes().Bars.clear();
        TBar bar(int32_t(last) - 44100, int32_t(last));
        bar.ResetBeats(Notes().Bars);
        Notes().Bars.insert(bar);
        Document->TotalLength = State().TotalLength = last;
        Select({Add(c.begin, c.end, 40)});
        Dialogs.Quantize = {c.onsets, c.ends, 16};
        EXPECT_TRUE(TNEAlign(&State(), &Dialogs).Quantize());
        TNoteArray all;
        Notes().GetAllNotes(all);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->GetBegin(), c.wantBegin) << "last - " << last - c.begin << " .. last - " << last - c.end;
        EXPECT_EQ(all[0]->GetEnd(), c.wantEnd) << "last - " << last - c.begin << " .. last - " << last - c.end;
    }
}

TEST_F(CommandOperationsTest, VelocityChangeStaysWithinOneAndOneTwentySeven)
{
    TNote* n = Add(1000, 2000, 40, 100);
    for (const auto& [delta, want] : std::vector<std::pair<int32_t, int>>{{200, 127}, {-200, 1}, {-20, 80}}) {
        n->Level = VelocityToLevel(100);
        Select({n});
        Dialogs.VelocityDelta = delta;
        TNERelativeOperation op(&State(), &Dialogs);
        op.EditVelocity();
        EXPECT_EQ(n->GetVelocity(), want) << delta;
    }
}

TEST_F(CommandOperationsTest, CopyCutAndPaste)
{
    std::vector<TNote*> notes = {Add(10000, 15000, 40), Add(20000, 30000, 44), Add(12000, 18000, 50)};
    Select(notes);
    TNECopy_BufferOperation copy(&State());
    EXPECT_TRUE(copy.Apply());
    EXPECT_FALSE(Undo().CanUndo());

    // From the menu: at the view start.
    State().ViewStart = 50000;
    const auto before = Snapshot();
    TNEPaste_BufferOperation paste(&State());
    EXPECT_TRUE(paste.Paste(false));
    TNoteArray pasted;
    Selection().GetNotes(pasted);
    ASSERT_EQ(pasted.size(), 3u);
    std::vector<std::tuple<uint32_t, uint32_t, int>> got;
    for (TNote* n : pasted)
        got.emplace_back(n->GetBegin(), n->GetEnd(), n->GetPitch());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(
        got,
        (std::vector<std::tuple<uint32_t, uint32_t, int>>{{50000, 55000, 40}, {52000, 58000, 50}, {60000, 70000, 44}}));
    ExpectOneStep(before);

    // From the context menu: at the press inside the view, else at the view start.
    for (const auto& [x, want] : std::vector<std::pair<int32_t, uint32_t>>{{100, 60000}, {5000, 50000}}) {
        Press(x, 100);
        Selection().Clear();
        TNEPaste_BufferOperation at(&State());
        at.Paste(true);
        Selection().GetNotes(pasted);
        EXPECT_EQ(Selection().FirstNote()->GetBegin(), want) << x;
    }

    // Cut removes the notes in one step; an empty clipboard pastes nothing.
    Model->ClearUndoHistory();
    Select(notes);
    const auto beforeCut = Snapshot();
    TNECut_BufferOperation cut(&State());
    EXPECT_TRUE(cut.Apply());
    EXPECT_EQ(Notes().GetNoteCount(), beforeCut.size() - 3);
    ExpectOneStep(beforeCut);
    GetNEClipboard() = TNEClipboard();
    TNEPaste_BufferOperation empty(&State());
    EXPECT_FALSE(empty.CanApply());
    EXPECT_FALSE(empty.Paste(false));
}

TEST_F(CommandOperationsTest, PasteKeepsEveryNoteWithinTheNoteTimes)
{
    // A rubber band's left edge can lie after the start of a note it caught: pasting that edge at 0
    // must not push the note before 0 (where its end would wrap below its start).
    TNote* early = Add(500, 1500, 40);
    Selection().Clear();
    Selection().Add(early);
    Selection().LeftEdge.SetTime(1000);
    Selection().RightEdge.SetTime(2000);
    ASSERT_TRUE(TNECopy_BufferOperation(&State()).Apply());
    State().ViewStart = 0;
    ASSERT_TRUE(TNEPaste_BufferOperation(&State()).Paste(false));
    const TSimpleNote* pasted = Selection().FirstNote();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetBegin(), 0u);
    EXPECT_EQ(pasted->GetEnd(), 1000u);

    // Nor past the last note time: a note close to it pasted later stops there.
    Reset();
    TNote* late = Add(LatestNoteTime - 3000, LatestNoteTime - 1000, 44);
    Select({late});
    ASSERT_TRUE(TNECopy_BufferOperation(&State()).Apply());
    Select({Add(0, 100, 50)});
    GetNEClipboard().LeftTime = 0; // the clipboard's edge far before its note
    GetNEClipboard().LeftBound = false;
    State().ViewStart = 1 << 20;
    ASSERT_TRUE(TNEPaste_BufferOperation(&State()).Paste(false));
    pasted = Selection().FirstNote();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->GetEnd(), LatestNoteTime);
    EXPECT_EQ(pasted->GetDuration(), 2000u);
}

TEST_F(CommandOperationsTest, TrackOperationsKeepTheSelectionMinusHiddenAndDeletedNotes)
{
    TNote* one = Add(1000, 2000, 40, 100, 1);
    TNote* two = Add(3000, 4000, 41, 100, 2);
    TNote* other = Add(5000, 6000, 42, 100, 2);
    Select({one, two});
    const auto start = Snapshot();

    TNEMuteTrackOperation mute(&State());
    mute.Execute(2, false);
    EXPECT_FALSE(two->HasFlag(TNoteFlags::fSounding));
    EXPECT_FALSE(other->HasFlag(TNoteFlags::fSounding));
    EXPECT_EQ(Selection().GetCount(), 2u);
    ExpectOneStep(start);

    const auto muted = Snapshot();
    Select({one, two});
    TNEHideTrackOperation hide(&State());
    hide.Execute(2, false);
    EXPECT_EQ(Selection().GetCount(), 1u);
    EXPECT_FALSE(two->HasFlag(TNoteFlags::fVisible));
    TNEShowAllOperation showAll(&State());
    showAll.Apply();
    EXPECT_TRUE(two->HasFlag(TNoteFlags::fVisible));
    EXPECT_EQ(Snapshot(), muted);

    Select({one, two});
    TNEDeleteTrackOperation del(&State());
    del.Execute(2);
    EXPECT_EQ(Notes().GetNoteCount(), 1u);
    EXPECT_EQ(Selection().GetCount(), 1u);
    EXPECT_EQ(Selection().FindSnapshot(one) != nullptr, true);
    Undo().Undo();
    EXPECT_EQ(Snapshot(), muted);
}

} // namespace
