/*
 * Pins down how a TFeatures object is stored as XML and what is taken back from it. Xml writes an
 * object into a throwaway element and prints it, while ReadText parses a text and hands its root
 * element to ReadXML. Chaining the two gives the round trip, and handwritten texts show which
 * values are tolerated, altered or refused. Numbers are written with six decimals, and how much of
 * the tuning is stored depends on its state.
 */
#include "recognition/Features.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

namespace {

// The element is created as "Anything" but the expected texts begin with TFeatures, so WriteXML
// has to rename the element it is given as well as fill it. Stream printing leaves out indentation
// and line breaks, which lets the tests compare the whole text as one string.
std::string Xml(const TFeatures& features)
{
    TiXmlElement element("Anything");
    features.WriteXML(&element);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    element.Accept(&printer);
    return printer.CStr();
}

// The root element belongs to the document, which dies with this function, so the result must hold
// no pointer into the parsed XML.
TFeatures ReadText(const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    TFeatures features;
    features.ReadXML(document.RootElement());
    return features;
}

TEST(Features, ANewObjectIsUndetermined)
{
    const TPtr<TFeatures> features = MakeFeatures();
    EXPECT_EQ(features->Tuning.State, TTuningInfo::Unknown);
    EXPECT_EQ(features->Tuning.Detune, 0.0);
    EXPECT_EQ(features->Tuning.Quality, 0.0);
    EXPECT_EQ(features->Tuning.Comment, "Not determined");
    EXPECT_TRUE(features->Tonalities.empty());
    EXPECT_TRUE(features->Onsets.empty());
}

TEST(Features, WrittenFormOfEachState)
{
    TFeatures features;
    EXPECT_EQ(Xml(features), "<TFeatures><TuningInfo State=\"Unknown\" /><OnsetList /></TFeatures>");

    // In this state only the state itself is written. The comment set here and the onset added
    // below are left out of the text.
    features.Tuning.State = TTuningInfo::Failed;
    features.Tuning.Comment = "Too few notes to determine tuning";
    features.Onsets.emplace(5u, TOnsetInfo{});
    EXPECT_EQ(Xml(features), "<TFeatures><TuningInfo State=\"Failed\" /><OnsetList /></TFeatures>");

    // A fresh TTuningInfo drops the comment of the Failed step, but the onset stays, so the text
    // below also shows that onsets are not written for a Detected object.
    features.Tuning = TTuningInfo();
    features.Tuning.State = TTuningInfo::Detected;
    features.Tuning.Detune = -12.5;
    // Rounded when written: 0.8123456789 becomes 0.812346.
    features.Tuning.Quality = 0.8123456789;
    features.Tuning.Comment = "Good";
    // Added as 0.25, then 0.125, but expected the other way round: the ranking is sorted by
    // distance, so the nearest key is written first.
    features.Tonalities.emplace(0.25, TTonality{9, false});
    features.Tonalities.emplace(0.125, TTonality{0, true});
    EXPECT_EQ(Xml(features),
              "<TFeatures><TuningInfo State=\"Detected\" Detune=\"-12.500000\" Quality=\"0.812346\" "
              "Comment=\"Good\" /><Tonality Map=\"0.125000\" Key=\"0\" Major=\"1\" />"
              "<Tonality Map=\"0.250000\" Key=\"9\" Major=\"0\" /><OnsetList /></TFeatures>");
}

TEST(Features, RoundTrips)
{
    TFeatures failed;
    failed.Tuning.State = TTuningInfo::Failed;
    // Lost on the way, because a Failed state is written without its detune and comment. The
    // object read back shows the defaults instead.
    failed.Tuning.Detune = 3;
    failed.Tuning.Comment = "Too few notes to determine tuning";
    const TFeatures back = ReadText(Xml(failed));
    EXPECT_EQ(back.Tuning.State, TTuningInfo::Failed);
    EXPECT_EQ(back.Tuning.Detune, 0.0);
    EXPECT_EQ(back.Tuning.Quality, 0.0);
    EXPECT_EQ(back.Tuning.Comment, "Not determined");

    TFeatures detected;
    detected.Tuning.State = TTuningInfo::Detected;
    // The seventh decimal does not survive: the text holds 20.123457, and the check below expects
    // that value. The distance 0.5 is exact in six decimals, so the rankings can be compared for
    // equality.
    detected.Tuning.Detune = 20.1234567;
    detected.Tuning.Quality = 0.95;
    detected.Tuning.Comment = "Tuning is captured well";
    detected.Tonalities.emplace(0.5, TTonality{2, false});
    const TFeatures again = ReadText(Xml(detected));
    EXPECT_EQ(again.Tuning.State, TTuningInfo::Detected);
    EXPECT_DOUBLE_EQ(again.Tuning.Detune, 20.123457);
    EXPECT_DOUBLE_EQ(again.Tuning.Quality, 0.95);
    EXPECT_EQ(again.Tuning.Comment, "Tuning is captured well");
    EXPECT_EQ(again.Tonalities, detected.Tonalities);
}

TEST(Features, ReadingTable)
{
    struct Case {
        const char* xml;
        std::uint8_t state;
        std::vector<std::pair<double, TTonality>> ranking;
    };
    // State names are matched with their case, so "detected" stays Unknown. A key is cut to a
    // whole number and wrapped to one octave: 9.7 gives 9, and 14 gives 14 - 12 = 2. A missing
    // Major counts as major, but the text "true" is not a number and gives minor. Of two
    // tonalities at distance 2 the first, key 4, stays and key 5 is dropped. A bad Detune does no
    // harm in the Failed state.
    const Case cases[] = {
        {"<X><TuningInfo State=\"detected\" Detune=\"3\" Quality=\"1\"/></X>", TTuningInfo::Unknown, {}},
        {"<X><TuningInfo/></X>", TTuningInfo::Unknown, {}},
        {"<X/>", TTuningInfo::Unknown, {}},
        {"<X><TuningInfo State=\"Failed\" Detune=\"x\"/></X>", TTuningInfo::Failed, {}},
        {"<X><Tonality Map=\"1\" Key=\"14\" Major=\"1\"/></X>", TTuningInfo::Unknown, {{1, {2, true}}}},
        {"<X><Tonality Map=\"1\" Key=\"9.7\" Major=\"0\"/></X>", TTuningInfo::Unknown, {{1, {9, false}}}},
        {"<X><Tonality Map=\"1\" Key=\"3\" Major=\"true\"/></X>", TTuningInfo::Unknown, {{1, {3, false}}}},
        {"<X><Tonality Map=\"1\" Key=\"3\"/></X>", TTuningInfo::Unknown, {{1, {3, true}}}},
        {"<X><Tonality Map=\"2\" Key=\"4\"/><Tonality Map=\"2\" Key=\"5\"/><Tonality Map=\"1\" Key=\"6\"/>"
         "<OnsetList><Onset/></OnsetList></X>",
         TTuningInfo::Unknown,
         {{1, {6, true}}, {2, {4, true}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const TFeatures features = ReadText(c.xml);
        EXPECT_EQ(features.Tuning.State, c.state);
        const std::vector<std::pair<double, TTonality>> ranking(features.Tonalities.begin(), features.Tonalities.end());
        EXPECT_EQ(ranking, c.ranking);
    }
}

// A Detected tuning needs a numeric Detune and Quality, and a Tonality needs both Map and Key.
// Negative keys are refused, not wrapped as 14 is in the table above. Converting 1e300 or nan to
// an int would be undefined behaviour, so such keys must be stopped before that.
TEST(Features, BadRequiredValuesAreRefused)
{
    for (const char* xml : {
             "<X><TuningInfo State=\"Detected\" Quality=\"1\"/></X>",
             "<X><TuningInfo State=\"Detected\" Detune=\"1\" Quality=\"high\"/></X>",
             "<X><Tonality Key=\"1\"/></X>",
             "<X><Tonality Map=\"1\"/></X>",
             "<X><Tonality Map=\"1\" Key=\"-1\"/></X>",
             "<X><Tonality Map=\"1\" Key=\"-13.5\"/></X>",
             "<X><Tonality Map=\"1\" Key=\"1e300\"/></X>",
             "<X><Tonality Map=\"1\" Key=\"nan\"/></X>",
             // Detunes beyond a quarter tone and negative distances would reach the window as
             // out-of-range whole cents and bar widths.
             "<X><TuningInfo State=\"Detected\" Detune=\"-12555000000000000000000\" Quality=\"1\"/></X>",
             "<X><TuningInfo State=\"Detected\" Detune=\"50.000001\" Quality=\"1\"/></X>",
             "<X><Tonality Map=\"-0.001\" Key=\"1\"/></X>",
         }) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(zarn::test::FailureText([&] { ReadText(xml); }), "Missing or incorrect data in saved file.");
    }
}

TEST(Features, DetunesAtTheEdgesOfTheRangeAreKept)
{
    for (const double detune : {-50.0, 50.0}) {
        // std::to_string prints -50.000000, which parses back to exactly the same number, so
        // equality can be expected. Both limits are inclusive, and so is the distance 0.
        const TFeatures features = ReadText("<X><TuningInfo State=\"Detected\" Detune=\"" + std::to_string(detune) +
                                            "\" Quality=\"1\"/><Tonality Map=\"0\" Key=\"1\"/></X>");
        EXPECT_EQ(features.Tuning.Detune, detune);
        EXPECT_EQ(features.Tonalities.size(), 1u);
    }
}

TEST(Features, CopiesAreDeep)
{
    TFeatures a;
    a.Tonalities.emplace(1.0, TTonality{1, true});
    TFeatures b = a;
    b.Tonalities.clear();
    b.Tuning.Comment = "x";
    EXPECT_EQ(a.Tonalities.size(), 1u);
    EXPECT_EQ(a.Tuning.Comment, "Not determined");
}

} // namespace
