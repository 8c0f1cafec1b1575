// Seed frames of every code the GUI link knows, with the values a careless or hostile GUI sends: paths
// with NUL and control characters, "..", absolute paths and very long ones; indices at the ends of their
// ranges; enumeration values no schema has; signal keys of every domain, real and made up; event XML that
// is broken or declares entities. The fuzzer sends them as they are and mutated.
#pragma once

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace guifuzz {

namespace pb = zav::protobuf;

// The payload is the serialized message alone, as raw bytes that may hold NUL. The code travels
// beside it, and nothing here checks that the two belong together.
struct SeedFrame {
    std::uint16_t code;
    std::string payload;
};

// The explicit lengths keep the NUL bytes: built from the bare literal, the first string would
// stop at its leading NUL and be empty. The last one is not valid UTF-8.
inline std::vector<std::string> HostilePaths()
{
    return {std::string("\0abc", 4),
            std::string("TVK_\0", 5),
            "TVK_\x01\x1f",
            "..",
            "../..",
            "../measurement",
            "a/../../b",
            "/etc/passwd",
            "/",
            "",
            ".",
            "TVK_261212101010",
            std::string(5000, 'A'),
            "data/TVK_261212101010/header.xml",
            "\xff\xfe\xfd"};
}

// Crossed with every entry of Domains(), so that seven ids and seven domains give 49 signal keys,
// among them pairs whose halves do not belong together.
inline std::vector<std::string> SignalIds() { return {"ln", "km", "events", "pPowerProfileLeft", "GUIEvent", "", "x"}; }
inline std::vector<std::string> Domains()
{
    return {"TVK", "Event", "PointMeasurement", "GUIEvent", "online", "", "?"};
}

// The text lands in the name, the note and a custom value, so one hostile string reaches three
// fields of the same message.
inline pb::UserInfo SomeUser(const std::string& text)
{
    pb::UserInfo user;
    user.set_name(text);
    user.set_note(text);
    user.set_kilometrage(std::numeric_limits<std::int32_t>::min());
    user.set_orientation(std::numeric_limits<std::int32_t>::max());
    // NaN compares false with everything, so a range check that only asks "too small or too large"
    // lets it through.
    user.set_startkm(std::numeric_limits<double>::quiet_NaN());
    pb::KeyValue* single = user.add_customdata();
    single->set_key("SingleLine");
    single->set_value(text);
    return user;
}

// The partial serialization does not insist on required fields, so a message left incomplete still
// yields its bytes. The code is cut to 16 bits, so it must not exceed 65535.
inline void Add(std::vector<SeedFrame>& seeds, int code, const google::protobuf::MessageLite& message)
{
    seeds.push_back({static_cast<std::uint16_t>(code), message.SerializePartialAsString()});
}

// Nothing is random: each call gives the same frames in the same order, so a seed can be found
// again by its position.
inline std::vector<SeedFrame> GuiFrameSeeds()
{
    std::vector<SeedFrame> seeds;
    // The messages without fields, and codes without a handler or outside the code list.
    for (int code : {1, 41, 1000, 1010, 1011, 1015, 1016, 1017, 1022, 2002, 3002, 3003, 2005, 10, 11, 1001, 77, 65535})
        seeds.push_back({static_cast<std::uint16_t>(code), ""});
    for (const std::string& path : HostilePaths()) {
        pb::CommandOpenMeasurement open;
        open.set_measurementpath(path);
        Add(seeds, pb::mc_CommandOpenMeasurement, open);
        pb::CommandReEvaluate reEvaluate;
        reEvaluate.set_reevaluatefilename(path);
        *reEvaluate.mutable_userinfo() = SomeUser(path);
        Add(seeds, pb::mc_CommandReEvaluate, reEvaluate);
        pb::CommandSaveCfgZav save;
        save.set_cfgzavfilename(path);
        Add(seeds, pb::mc_CommandSaveCfgZav, save);
        // The path goes in as key and as value, so it arrives whichever of the two is read.
        for (const char* id : {"SetMeasurementNotes", "SetCalibrationNotes", "Unknown"}) {
            pb::CustomCommand custom;
            custom.set_commandid(id);
            pb::KeyValue* parameter = custom.add_parameters();
            parameter->set_key(path);
            parameter->set_value(path);
            Add(seeds, pb::mc_CustomCommand, custom);
        }
    }
    for (int mode : {1, 2}) {
        pb::CommandStartMeasurement start;
        *start.mutable_userinfo() = SomeUser("Operator");
        // The undeclared mode is appended as bytes further down instead of being set here, because
        // the generated setter of a closed enumeration asserts on such a value. 0x10 announces
        // field 2 as a varint and 0x63 is 99.
        start.set_measurementmode(static_cast<pb::MeasurementMode>(mode));
        start.add_trackevents("<Event/>");
        Add(seeds, pb::mc_CommandStartMeasurement, start);
        // The same with a mode no schema has: the last value of a field counts.
        seeds.push_back(
            {pb::mc_CommandStartMeasurement, start.SerializePartialAsString() + std::string("\x10\x63", 2)});
    }
    for (bool pause : {true, false}) {
        pb::CommandPauseMeasurement command;
        command.set_pause(pause);
        Add(seeds, pb::mc_CommandPauseMeasurement, command);
    }
    // Beside 0 and 1 these are 2^31, 2^64-1 and 2^63: the first values past the signed 32-bit and
    // 64-bit ranges, and the largest index. The shift needs its unsigned 1, as an int would turn
    // negative.
    const std::uint64_t kHugeIndices[] = {0, 1, 1u << 31, std::numeric_limits<std::uint64_t>::max(),
                                          std::numeric_limits<std::uint64_t>::max() / 2 + 1};
    for (const std::string& domain : Domains()) {
        // Declared inside the loop so that each domain starts with empty messages; outside it,
        // every frame would also repeat the keys of the domains before.
        pb::RequestSignalData request;
        pb::RequestBufferedSignalRanges ranges;
        pb::CommandSetRequestedSignals requested;
        for (const std::string& id : SignalIds()) {
            for (std::uint64_t index : kHugeIndices) {
                pb::SignalDataRange* range = request.add_signaldataranges();
                range->mutable_signalkey()->set_domain(domain);
                range->mutable_signalkey()->set_signalid(id);
                range->mutable_signalkey()->set_israwdata(index == 0);
                range->set_startindex(index);
                // The stop mirrors the start. Start 0 spans the whole range; start 2^31 stops at
                // 18446744071562067967, which cut to 32 bits runs from the lowest to the highest
                // int. Start 2^63 stops one before itself and the largest start stops at 0, so
                // both ranges are reversed.
                range->set_stopindex(std::numeric_limits<std::uint64_t>::max() - index);
            }
            pb::SignalKey* key = ranges.add_signalkeys();
            key->set_domain(domain);
            key->set_signalid(id);
            key->set_israwdata(false);
            for (std::int32_t samples : {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                                         std::numeric_limits<std::int32_t>::max()}) {
                // The key is copied, since ranges keeps owning the one that key points to.
                pb::SignalSpec* signal = requested.add_signals();
                *signal->mutable_signalkey() = *key;
                signal->set_maximumsamples(samples);
            }
        }
        Add(seeds, pb::mc_RequestSignalData, request);
        Add(seeds, pb::mc_RequestBufferedSignalRanges, ranges);
        Add(seeds, pb::mc_CommandSetRequestedSignals, requested);
    }
    // All keys share one frame, so known names, an empty one and a control character have to be
    // answered together.
    pb::RequestCustomData custom;
    for (const char* key :
         {"BatteryStatus", "GPSQuality", "SpeedWarning", "events", "LastStopKm", "LastMeasurementPath", "", "\x01"})
        custom.add_keys(key);
    Add(seeds, pb::mc_RequestCustomData, custom);
    // The entity y stands for eight times x, 64 characters once expanded: enough to show expansion
    // without exhausting memory. The Type number is beyond even an unsigned 64-bit integer.
    pb::CommandInsertTrackEvents events;
    for (const char* xml : {"<Event/>", "<Event", "", "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x \"xxxxxxxx\">"
                                                    "<!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]><Event>&y;</Event>",
                            "<Event Type=\"99999999999999999999\" Km=\"nan\"><Param/></Event>"})
        events.add_trackeventsxml(xml);
    Add(seeds, pb::mc_CommandInsertTrackEvents, events);
    pb::CommandRespond respond;
    // Six bytes with a NUL in the middle: read as a C string it is "yes", compared by length it is
    // not.
    respond.set_response(std::string("yes\0no", 6));
    Add(seeds, pb::mc_CommandRespond, respond);
    pb::CommandSetUserInfo userInfo;
    *userInfo.mutable_userinfo() = SomeUser("..");
    Add(seeds, pb::mc_CommandSetUserInfo, userInfo);
    pb::CommandStartCalibration calibration;
    calibration.set_segment("TVK");
    calibration.set_calibration("../x");
    Add(seeds, pb::mc_CommandStartCalibration, calibration);
    // For each symbol the non-finite K and Q come first, so in seed order the two computations
    // follow them. A value of 0.0 upsets a division by it, and -1e308 overflows to infinity once
    // doubled.
    for (const char* symbol : {"lnl", "", "pPowerGaugeLeft"}) {
        pb::SetKQCommand setKq;
        setKq.set_symbol(symbol);
        setKq.set_k(std::numeric_limits<double>::infinity());
        setKq.set_q(std::numeric_limits<double>::quiet_NaN());
        Add(seeds, pb::mc_SetKQCommand, setKq);
        pb::ComputeKCommand computeK;
        computeK.set_symbol(symbol);
        computeK.set_value(0.0);
        Add(seeds, pb::mc_ComputeKCommand, computeK);
        pb::ComputeQCommand computeQ;
        computeQ.set_symbol(symbol);
        computeQ.set_value(-1e308);
        Add(seeds, pb::mc_ComputeQCommand, computeQ);
    }
    return seeds;
}

}  // namespace guifuzz
