// A few messages built field by field with the values a GUI and the core exchange in practice. The Python
// interoperability check builds the same messages with the Python runtime, so the two must agree field
// for field.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "messages/CalibrationApp.pb.h"
#include "messages/CommonApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/MessageCodes.pb.h"
#include "messages/OfflineApp.pb.h"

namespace SampleMessages {

namespace pb = zav::protobuf;

using Sample = std::pair<std::uint16_t, std::unique_ptr<google::protobuf::Message>>;

// Sets the two required fields of a LocalizableMessage, so the result can be serialised even when
// the text is empty. Parameters for placeholders in the text are left to the caller.
inline void SetText(pb::LocalizableMessage& message, const char* text)
{
    message.set_formatsyntax(pb::LocalizableMessage::messageFormat);
    message.set_msgid(text);
}

// Returns six samples, each a message code with the message that belongs to it. The vector owns
// the messages. The raw pointers used while building point into the message at hand and are not to
// be deleted, since protobuf parents own their submessages.
inline std::vector<Sample> Build()
{
    std::vector<Sample> samples;

    auto start = std::make_unique<pb::CommandStartMeasurement>();
    pb::UserInfo* info = start->mutable_userinfo();
    info->set_name("Praha - Brno");
    info->set_note("Kolej \xC4\x8D. 2");  // "č" in UTF-8
    // A sint32 field, so -1 is zigzag encoded as 1 and takes a single byte; a plain int32 would
    // need ten.
    info->set_kilometrage(-1);
    info->set_orientation(1);
    info->set_startkm(12345.25);
    pb::KeyValue* single = info->add_customdata();
    single->set_key("SingleLine");
    single->set_value("1abc");
    pb::KeyValue* line = info->add_customdata();
    line->set_key("Line name");
    line->set_value("Tram 22");
    start->set_measurementmode(pb::autoCalibration);
    // The empty text in the middle is an element of its own: the repeated field holds three
    // entries, and a reader must not drop the second.
    for (const char* event : {"<Event/>", "", "<Event id='3'/>"}) {
        start->add_trackevents(event);
    }
    samples.emplace_back(pb::mc_CommandStartMeasurement, std::move(start));

    auto signals = std::make_unique<pb::ResponseSignalData>();
    pb::SignalData* data = signals->add_signaldata();
    data->mutable_signalkey()->set_domain("TVK");
    data->mutable_signalkey()->set_signalid("PowerRailGaugeRight");
    data->mutable_signalkey()->set_israwdata(false);
    data->set_signaldatatype(pb::yValues);
    data->set_index(5);
    data->add_yvalues(1.5);
    data->add_yvalues(2.5);
    pb::SignalData* plot = signals->add_signaldata();
    plot->mutable_signalkey()->set_domain("PointMeasurement");
    plot->mutable_signalkey()->set_signalid("pmProfileRight");
    plot->mutable_signalkey()->set_israwdata(true);
    plot->set_signaldatatype(pb::xyPlots);
    // The largest uint64 fills a ten-byte varint and does not fit a signed 64-bit integer, so a
    // runtime that reads the index as signed would show -1.
    plot->set_index(UINT64_MAX);
    pb::XYPair* point = plot->add_xyplots()->add_xyvalues();
    point->set_x(-0.125);
    point->set_y(1e-3);
    pb::BinaryData* binary = plot->add_binarydata();
    // The length is given because the contents start with a zero byte; without it the string would
    // be empty.
    binary->set_contents(std::string("\x00\x01\xFF", 3));
    samples.emplace_back(pb::mc_ResponseSignalData, std::move(signals));

    // Of the optional core states this status sets one, the measuring state. The others stay
    // absent, which in proto2 differs from being present with empty contents.
    auto status = std::make_unique<pb::ResponseStatus>();
    pb::CoreStateMeasuring* measuring = status->mutable_corestatemeasuring();
    // Too large for 32 bits, so the timestamp depends on the int64 type of its field.
    measuring->set_timestamp(1464621408000);
    measuring->set_measurementmode(pb::continuous);
    measuring->set_measurementstate(pb::measurementPaused);
    pb::MessageFromCore* notification = status->add_messages();
    notification->set_timestamp(5000);
    notification->set_severity(pb::MessageFromCore::error);
    SetText(*notification->mutable_localizablemessage(), "Saver - init - incorrect inicialization!");
    // Makes the optional details present with an empty text, which is not the same message as one
    // without details.
    SetText(*notification->mutable_maybetechnicaldetails(), "");
    status->set_islocalcontrolenabled(true);
    samples.emplace_back(pb::mc_ResponseStatus, std::move(status));

    auto calibration = std::make_unique<pb::ResponseCalibrationStatus>();
    pb::CalibrationCoreStateRunning* running = calibration->mutable_corestaterunning();
    running->set_timestamp(1464621000000);
    running->set_segmentname("TVK");
    pb::CalibrationListDescription* list = running->mutable_calibrationlistdescription();
    list->set_name("Default");
    list->set_date("160530151648");
    list->set_note("");
    pb::BRXChannelDescription* channel = list->add_brxchanneldescriptions();
    channel->set_symbol("pPlinthSideRight");
    channel->set_shortcut("pPlinthSideRight");
    channel->set_name("pPlinthSideRight");
    channel->set_device("BRX01");
    channel->set_source("ad");
    channel->set_channelnumber(3);
    channel->set_zero(true);
    pb::BRXChannelValue* value = running->add_channels();
    // Repeats the symbol of the channel description above, the text the two entries have in
    // common.
    value->set_symbol("pPlinthSideRight");
    // A negative value in a plain int32 field is sign-extended to 64 bits and takes ten bytes on
    // the wire.
    value->set_channelvalue(-32768);
    value->set_calibratedvalue(0.1);
    value->set_k(0.00125);
    value->set_q(-17.5);
    samples.emplace_back(pb::mc_ResponseCalibrationStatus, std::move(calibration));

    auto failed = std::make_unique<pb::MessageProcessingFailed>();
    SetText(*failed->mutable_message(), "Invalid in message {0} ! -> Ident");
    samples.emplace_back(pb::mc_MessageProcessingFailed, std::move(failed));

    auto offline = std::make_unique<pb::ResponseOfflineState>();
    SetText(*offline->mutable_busymessage(), "Progess :{0} %");
    // The first parameter belongs to the placeholder {0} in the text. Of the four optional
    // parameter fields just the double one is set, which tells a reader the type of the value.
    offline->mutable_busymessage()->add_parameters()->set_doubleparameter(42.5);
    offline->set_openedmeasurement("/data/measurement/TVK_160530151648");
    samples.emplace_back(pb::mc_ResponseOfflineState, std::move(offline));

    return samples;
}

}  // namespace SampleMessages
