// The undo manager orders the steps of several processors; the generic stack keeps one separator
// between steps.
#include "editor/model/UndoStack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A processor that records a step when told to and logs the calls it receives.
class TFakeProcessor : public TUndoProcessor {
public:
    // The owner goes to the base class, which is how steps reach the manager. The call log is
    // shared by reference: processors write into one list, so the order of calls across them can
    // be checked.
    TFakeProcessor(const char* name, TUndoProcessor* owner, std::vector<std::string>& calls)
        : TUndoProcessor(owner), Name(name), Calls(calls)
    {
    }
    // Reports a step without having any data behind it, which is enough to test how the manager
    // orders steps.
    void Record() { StepAdded(this); }
    // Fixed at true, so a false answer from the manager must come from its own records and not
    // from here.
    bool CanUndo() const override { return true; }
    bool CanRedo() const override { return true; }
    void Undo() override { Calls.push_back(Name + ".Undo"); }
    void Redo() override { Calls.push_back(Name + ".Redo"); }
    bool IsUndoVisible() const override { return Visible; }
    bool IsRedoVisible() const override { return Visible; }
    void FocusUndo() override { Calls.push_back(Name + ".FocusUndo"); }

    std::string Name;
    // Must outlive the processor, so the tests declare the list first.
    std::vector<std::string>& Calls;
    bool Visible = true;
};

// The value 0 marks a separator, so real records in these tests need another value.
struct TIntRecord {
    int Value = 0;
};

} // namespace

// Has to be declared before the stack below instantiates the template, and outside the unnamed
// namespace, where the primary template lives. This is why that namespace is closed and opened
// again.
template <> struct TUndoSeparator<TIntRecord> {
    // Make and Is must agree: the empty initializer gives Value 0, which Is recognizes as a
    // separator.
    static TIntRecord Make() { return {}; }
    static bool Is(const TIntRecord& r) { return r.Value == 0; }
};

namespace {

// A stack of integers with the generic walks as its undo and redo.
class TIntStack : public TUndoStack<TIntRecord> {
public:
    using TUndoStack<TIntRecord>::TUndoStack;
    void Undo() override
    {
        // The callback does nothing, so the records keep their values and the walk itself is what
        // gets tested.
        UndoWalk([](TIntRecord&) {});
    }
    void Redo() override
    {
        RedoWalk([](TIntRecord&) {});
    }
};

} // namespace

TEST(UndoManager, NewManagerHasNothingToUndoOrRedo)
{
    TUndoManager manager;
    EXPECT_FALSE(manager.CanUndo());
    EXPECT_FALSE(manager.CanRedo());
    EXPECT_FALSE(manager.IsUndoVisible());
    EXPECT_FALSE(manager.IsRedoVisible());
    // Even an empty manager holds one separator, the one that the first step will follow.
    EXPECT_EQ(manager.GetRecords().size(), 1u);
}

TEST(UndoManager, StepsOfTwoProcessorsUndoAndRedoInOrder)
{
    std::vector<std::string> calls;
    TUndoManager manager;
    TFakeProcessor notes("notes", &manager, calls), bars("bars", &manager, calls);
    notes.Record();
    bars.Record();
    ASSERT_TRUE(manager.CanUndo());
    manager.Undo();
    manager.Undo();
    EXPECT_FALSE(manager.CanUndo());
    manager.Redo();
    manager.Redo();
    EXPECT_FALSE(manager.CanRedo());
    // Undo runs from the newest step back, redo from the oldest undone step forward, each calling
    // the processor that reported the step.
    EXPECT_EQ(calls, (std::vector<std::string>{"bars.Undo", "notes.Undo", "notes.Redo", "bars.Redo"}));
    // [sep, notes, sep, bars, sep]
    EXPECT_EQ(manager.GetRecords().size(), 5u);
}

TEST(UndoManager, NewStepAfterUndosDropsTheUndoneSteps)
{
    std::vector<std::string> calls;
    TUndoManager manager;
    TFakeProcessor notes("notes", &manager, calls), bars("bars", &manager, calls);
    notes.Record();
    bars.Record();
    manager.Undo();
    manager.Undo();
    bars.Record();
    EXPECT_FALSE(manager.CanRedo());
    // Both undone steps are gone and the records are [sep, bars, sep].
    EXPECT_EQ(manager.GetRecords().size(), 3u);
    // Drops the two undo calls logged above, so that only the next one is compared.
    calls.clear();
    manager.Undo();
    EXPECT_EQ(calls, std::vector<std::string>{"bars.Undo"});
}

TEST(UndoManager, VisibilityAndFocusFollowTheStepsProcessor)
{
    std::vector<std::string> calls;
    TUndoManager manager;
    TFakeProcessor notes("notes", &manager, calls);
    notes.Record();
    EXPECT_TRUE(manager.IsUndoVisible());
    // The manager asks the processor anew each time, so a change after the step was recorded
    // counts at once.
    notes.Visible = false;
    EXPECT_FALSE(manager.IsUndoVisible());
    manager.FocusUndo();
    EXPECT_EQ(calls, std::vector<std::string>{"notes.FocusUndo"});
    // The step has to be undone first, because redo visibility is asked of the next step to redo.
    manager.Undo();
    notes.Visible = true;
    EXPECT_TRUE(manager.IsRedoVisible());
}

TEST(UndoStack, ClearAndPushNeverStackTwoSeparators)
{
    TIntStack stack;
    stack.Clear();
    stack.Clear();
    EXPECT_EQ(stack.GetRecords().size(), 1u);
    // A default record has Value 0 and is therefore a separator. One is already on top, so this
    // push adds nothing.
    stack.Push(TIntRecord{});
    EXPECT_EQ(stack.GetRecords().size(), 1u);
    EXPECT_FALSE(stack.CanUndo());
}

TEST(UndoStack, GroupReportsOneStepToTheOwnerOnlyWhenSomethingWasPushed)
{
    std::vector<std::string> calls;
    TUndoManager manager;
    TIntStack stack(&manager);
    stack.BeginGroup();
    // A group closed without a push must not reach the owner, or the user would get an undo that
    // does nothing.
    stack.EndGroup();
    EXPECT_FALSE(manager.CanUndo());
    stack.BeginGroup();
    stack.Push({1});
    stack.Push({2});
    stack.EndGroup();
    EXPECT_TRUE(stack.CanUndo());
    EXPECT_FALSE(stack.CanRedo());
    // The group's own stack holds [sep, 1, 2, sep]; the owner holds [sep, stack, sep]. Two pushes
    // thus count as one step for the user.
    EXPECT_EQ(stack.GetRecords().size(), 4u);
    EXPECT_TRUE(manager.CanUndo());
    EXPECT_EQ(manager.GetRecords().size(), 3u);
}
