// Reading events.xml of 1 and 10 MB as the loader reads it: whole, and with a comment left unclosed in every
// event, which spoils each event and so has the file cut into its events and each parsed alone. The damaged file
// should take a small multiple of the whole one's time at either size.
#include "storage/fields/EventsFileReader.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

namespace {

// The head as the saver writes it, up to the event list.
const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Events version=\"4.1\">\r\n"
    "    <Comment></Comment>\r\n"
    "    <Format>\r\n"
    "        <Bytes></Bytes>\r\n"
    "        <Type>XML</Type>\r\n"
    "        <Length></Length>\r\n"
    "        <Group>TVK</Group>\r\n"
    "        <Name>events</Name>\r\n"
    "    </Format>\r\n"
    "    <EventsInfo>\r\n"
    "        <LineName>Line</LineName>\r\n"
    "        <LineCode>1</LineCode>\r\n"
    "    </EventsInfo>\r\n"
    "    <EventList>\r\n";
const char kClosing[] = "    </EventList>\r\n</Events>\r\n";

// An event as the saver writes one, a note of the operator's; damage goes before its closing tag.
std::string Note(int number, const std::string& damage)
{
    return "        <Event>\r\n"
           "            <Symbol Confirm=\"0\" ConfirmShift=\"0\">Note</Symbol>\r\n"
           "            <Origin>2</Origin>\r\n"
           "            <Description>note " +
           std::to_string(number) +
           " of the operator on the state of the rail</Description>\r\n"
           "            <Distance Symbol=\"ln\" Unit=\"m\">12.5</Distance>\r\n"
           "            <Location Symbol=\"km\" Unit=\"km\">0.0125</Location>\r\n"
           "            <SampleIndex>50</SampleIndex>\r\n"
           "            <Level>0</Level>\r\n"
           "            <Visibility>1</Visibility>\r\n"
           "            <Using>0</Using>\r\n"
           "            <Data DataVersion=\"1.0\">\r\n"
           "            </Data>\r\n" +
           damage + "        </Event>\r\n";
}

std::string EventsFile(std::size_t bytes, const std::string& damage)
{
    std::string text = kHead;
    for (int number = 0; text.size() < bytes; ++number)
        text += Note(number, damage);
    return text + kClosing;
}

void Read(benchmark::State& state, const std::string& damage)
{
    const std::string text = EventsFile(static_cast<std::size_t>(state.range(0)), damage);
    for (auto _ : state) {
        pugi::xml_document document;
        const EventsFileReader::Result result = EventsFileReader::Read([&] { return text; }, document);
        benchmark::DoNotOptimize(result.eventList);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_EventsFileWhole(benchmark::State& state)
{
    Read(state, "");
}
BENCHMARK(BM_EventsFileWhole)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

void BM_EventsFileWithAnUnclosedCommentInEveryEvent(benchmark::State& state)
{
    Read(state, "<!--");
}
BENCHMARK(BM_EventsFileWithAnUnclosedCommentInEveryEvent)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
