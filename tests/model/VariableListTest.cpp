#include "model/VariableList.h"

#include "core/TextFormat.h"
#include "core/XmlCfg.h"
#include "core/ZavException.h"
#include "model/NumericValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

std::string MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Poco::Exception& e) {
        return e.message();
    }
    return "";
}

}  // namespace

TEST(VariableList, CreateOrUpdateKeepsTheClass)
{
    CVariableList list;
    list.SetVariable("A", "1", "m", 0);
    list.SetVariable("A", "2", "km", 1);
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ("2", list.GetVariableText("A"));
    EXPECT_EQ(1, list.Find("A")->GetKind());

    list.SetConstant("C", 2.5, "", 0);
    list.SetVariableValue("C", "9");     // a constant ignores value changes silently
    list.SetVariableValue("C", 7.0, "km");
    EXPECT_EQ("2.5", list.GetVariableText("C"));
    EXPECT_EQ("", list.Find("C")->GetUnits());
    list.SetConstant("C", "3", "", 0);   // but a create-or-update replaces it
    EXPECT_EQ("3", list.GetVariableText("C"));
    list.SetConstant("A", "5", "", 2);   // an existing variable stays a variable
    EXPECT_EQ(nullptr, dynamic_cast<CConstant*>(list.Find("A")));
}

TEST(VariableList, NumbersAndUnits)
{
    CVariableList list;
    list.SetVariable("Km", "2.5", "km", 0);
    EXPECT_EQ(2500.0, list.GetVariableDouble("Km"));
    list.SetVariable("Neg", "-2.7", "", 0);
    EXPECT_EQ(-2, list.Find("Neg")->ToInt());
    list.SetVariable("Trail", " 12abc", "", 0);
    EXPECT_EQ(12.0, list.GetVariableDouble("Trail"));  // leading blanks pass, trailing text is ignored
    list.SetVariable("D", 0.1, "", 0);
    EXPECT_EQ("0.1", list.GetVariableText("D"));
    list.SetVariable("D", 1.0 / 3.0, "", 0);
    EXPECT_EQ("0.3333333333333333", list.GetVariableText("D"));
    list.Find("D")->SetInt(-42);
    EXPECT_EQ("-42", list.GetVariableText("D"));

    list.SetVariable("Empty", "", "", 0);
    list.SetVariable("BadUnit", "1", "cm", 0);
    EXPECT_EQ("Variable::ToDouble - Name: 'Empty', Value: '' - cannot convert",
              MessageOf([&] { list.GetVariableDouble("Empty", 1.0); }));
    EXPECT_EQ("Variable::ToInt - Name: 'Empty', Value: '' - cannot convert",
              MessageOf([&] { list.Find("Empty")->ToInt(); }));
    EXPECT_EQ("Variable::ToDouble - Name: 'BadUnit', Value: '1', Unit: 'cm' - cannot unit convert",
              MessageOf([&] { list.GetVariableDouble("BadUnit"); }));
    EXPECT_THROW(list.GetVariableDouble("BadUnit"), ZavRuntimeException);
}

TEST(VariableList, UnknownNamesAndOverflow)
{
    CVariableList list;
    EXPECT_EQ("DataModel - Request undefined variable/contant = X", MessageOf([&] { list.GetVariableText("X"); }));
    EXPECT_EQ("DataModel - Request undefined variable/contant = 'X'", MessageOf([&] { list.GetVariableDouble("X"); }));
    EXPECT_EQ("DataModel - Request undefined variable/contant = X", MessageOf([&] { list.SetVariableValue("X", 1.0); }));
    EXPECT_EQ("d", list.GetVariableText("X", "d"));
    EXPECT_EQ(4.0, list.GetVariableDouble("X", 4.0));

    for (int i = 0; i < CVariableList::kCapacity; ++i)
        list.SetVariable("V" + std::to_string(i), "1", "", 0);
    EXPECT_EQ("ObjectCollection - collection overflow (size:100)",
              MessageOf([&] { list.SetConstant("One more", "1", "", 0); }));
    EXPECT_EQ(100, list.GetCount());
}

TEST(VariableList, SubtreesReadAndWriteAtTheirLevels)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<Root>
        <Constants><Constant Name="Gauge" Units="mm">1435</Constant><Constant Name="Empty"/></Constants>
        <Variables><Variable Name="Note &amp; &lt;x&gt;" Units="">a "quoted" &lt;text&gt;</Variable></Variables>
        <Segment><Constants/><Variables><Variable Name="SegVar"/></Variables></Segment>
    </Root>)"));
    CVariableList list;
    list.SetVariable("Runtime", "1", "", kVariableRuntime);
    list.ReadSubtree(document.child("Root"), "", kVariableRoot, true, true, nullptr);
    CObjectCollection<CVariable> segmentList;
    segmentList.SetCapacity(100);
    list.ReadSubtree(document.child("Root").child("Segment"), "", kVariableSegment, false, false, &segmentList);

    EXPECT_EQ(1435.0 * 0.001, list.GetVariableDouble("Gauge"));
    EXPECT_EQ("", list.GetVariableText("Empty"));
    EXPECT_EQ(1, segmentList.count);
    EXPECT_EQ(list.Find("SegVar"), segmentList.GetAt(0));

    const std::string root = list.WriteSubtree(kVariableRoot, 4);
    EXPECT_EQ("    <Constants>\r\n"
              "        <Constant Name=\"Gauge\" Units=\"mm\">1435</Constant>\r\n"
              "        <Constant Name=\"Empty\" Units=\"\"></Constant>\r\n"
              "    </Constants>\r\n"
              "    <Variables>\r\n"
              "        <Variable Name=\"Note &amp; &lt;x&gt;\" Units=\"\">a &quot;quoted&quot; &lt;text&gt;</Variable>\r\n"
              "    </Variables>\r\n",
              root);
    EXPECT_EQ("        <Constants>\r\n        </Constants>\r\n        <Variables>\r\n"
              "            <Variable Name=\"SegVar\" Units=\"\"></Variable>\r\n        </Variables>\r\n",
              CVariableList::WriteSubtree(segmentList, kVariableSegment, 8));

    // What was written reads back to the same texts.
    pugi::xml_document again;
    ASSERT_TRUE(again.load_string(("<Root>" + root + "</Root>").c_str()));
    CVariableList reread;
    reread.ReadSubtree(again.child("Root"), "", kVariableRoot, true, true, nullptr);
    EXPECT_EQ("a \"quoted\" <text>", reread.GetVariableText("Note & <x>"));
}

// The position puts each context item in place of the first occurrence of its key, which for these
// entries is inside the name of their list element: the reports read "\R\Constant="Speed"s\Constant".
TEST(VariableList, ReadingRefusesClashesAndMissingTexts)
{
    auto read = [](const char* xml, CVariableList& list) {
        pugi::xml_document document;
        document.load_string(xml);
        list.ReadSubtree(document.child("R"), "Source=\"cfg_zav.xml\"", kVariableRoot, true, true, nullptr);
    };
    CVariableList list;
    list.SetVariable("Speed", "1", "", kVariableRuntime);
    EXPECT_EQ("cfg_zav.xml:  Error - XML Element: <Constant> - already defined as Variable ..., XML position:\\R\\Constant=\"Speed\"s\\Constant",
              MessageOf([&] { read("<R><Constants><Constant Name=\"Speed\">2</Constant></Constants><Variables/></R>", list); }));
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Variable>, XML position:\\R\\Variable=\"V\"s\\Variable",
              MessageOf([&] { read("<R><Constants/><Variables><Variable Name=\"V\"/></Variables></R>", list); }));
    EXPECT_EQ("cfg_zav.xml:  Missing - XML Element: <Constants>, XML position:\\R\\Constants",
              MessageOf([&] { read("<R><Variables/></R>", list); }));
}

// Every value of the core's list of values read as numbers, and no other, is held at a configuration's load to the
// rule of numbers and to the units of its own kind: its readers take their names from the list, so a value read as a
// number is never loaded unchecked, and a unit of another kind (OverSpeed in "mm", which made a speed limit of 7.2 mm
// per second) is refused naming the unit, the value and the units of its kind. A stored file's values load as they
// were recorded.
TEST(VariableList, EveryValueOfTheListReadAsNumbersIsCheckedAtTheLoadWithAUnitOfItsKind)
{
    const auto load = [](const std::string& name, const std::string& units, const std::string& text) {
        const std::string xml = "<R><Constants><Constant Name=\"" + name + "\" Units=\"" + units + "\">" + text +
                                "</Constant></Constants><Variables/></R>";
        pugi::xml_document document;
        document.load_string(xml.c_str());
        CVariableList list;
        list.SetReadAsNumber(NumericValueKindOf);
        return MessageOf([&] {
            list.ReadSubtree(document.child("R"), "Source=\"cfg_zav.xml\"", kVariableRoot, true, true, nullptr);
        });
    };
    const XmlCfg::NumbersOf configuration(XmlCfg::NumberSource::Configuration);
    for (int i = 0; i < static_cast<int>(NumericValue::Count); ++i) {
        const NumericValue value = static_cast<NumericValue>(i);
        const std::string name = NumericValueName(value);
        const UnitKind kind = NumericValueKind(value);
        SCOPED_TRACE(name);
        EXPECT_EQ("", load(name, BaseUnitOf(kind), " 7.2 "));
        EXPECT_EQ("", load(name, "", "7.2")) << "no unit leaves the value as written";
        EXPECT_EQ(0u, load(name, "", "0x10").find("cfg_zav.xml:  Error - XML Element: <Constant> - '0x10' is not a "
                                                   "number, XML position:\\R\\Constant=\"" + name + "\"s"));
        // No value of the list is a time: "ms" is of another kind for each, as an unknown unit is.
        for (const std::string unit : {"ms", "mph"})
            EXPECT_EQ("cfg_zav.xml:  Error - XML Element: <Constant Units=???> - '" + unit + "' is not a unit of " +
                          name + " '7.2', " + SayUnitKind(kind) + ", XML position:\\R\\Constant=\"" + name +
                          "\"s\\Constant",
                      load(name, unit, "7.2"));
    }
    EXPECT_EQ("", load("Supply", "V AC", "110 V")) << "a value no reader converts is a text with any unit";
    const XmlCfg::NumbersOf stored(XmlCfg::NumberSource::StoredFile);
    EXPECT_EQ("", load("OverSpeed", "mph", "0x10")) << "a stored file's values load as they were recorded";
    EXPECT_EQ("", load("OverSpeed", "mm", "7.2")) << "a stored file's values load as they were recorded";
}

// The data thread publishes a run-time value through the entry it found at its start (the kilometre of the
// last step) while GUI connections read it by name, as number and as text: every read is a value written,
// whole. Under ThreadSanitizer a write without the entry's lock ends the test with a report.
TEST(VariableList, AValuePublishedThroughItsEntryIsReadWholeByOtherThreads)
{
    constexpr int kSteps = 20000;
    constexpr int kReaders = 2;
    CVariableList list;
    list.SetVariable("LastStopKm", 0.0, "", kVariableRuntime);
    CVariable* lastStop = list.Find("LastStopKm");
    ASSERT_NE(nullptr, lastStop);
    std::atomic<bool> done{false};
    std::atomic<int> wrongReads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            while (!done.load()) {
                // Every value written is a step times 0.25 km, a whole text of a number that reads exactly.
                const double km = r == 0 ? list.GetVariableDouble("LastStopKm")
                                         : std::strtod(list.GetVariableText("LastStopKm").c_str(), nullptr);
                if (!(km >= 0.0 && km < kSteps * 0.25 && std::fmod(km, 0.25) == 0.0))
                    ++wrongReads;
            }
        });
    for (int step = 0; step < kSteps; ++step)
        lastStop->SetValue(TextFormat::FormatDouble(step * 0.25));
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrongReads.load());
    EXPECT_EQ(TextFormat::FormatDouble((kSteps - 1) * 0.25), list.GetVariableText("LastStopKm"));
}
