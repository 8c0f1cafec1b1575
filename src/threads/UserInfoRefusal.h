// The check of the operator's texts and start values before they are stored. The name, note, custom data,
// kilometrage direction, orientation, start position and SingleLine of a CommandStartMeasurement all go into
// the measurement's header.xml, the measurement notes into its Notes.txt, and both are served to the GUI
// again: a value those files cannot carry, or that their loaders refuse, would leave a measurement that never
// opens again. Such a request is refused with the reason before anything is stored.
#pragma once

#include "messages/CommonApp.pb.h"

#include <string>

// What makes an operator's text unfit to be stored ("the text holds a control character!", "the text is
// not valid UTF-8!"), or empty when it is fit. Tabs and line breaks are allowed.
std::string UserTextFault(const std::string& text);

// Why the start cannot be taken, or empty when it can. The start position is stored in startKmUnit (the
// unit of the configuration's StartKm). A reason quotes a custom-data key only when the key itself is fit to
// be stored.
std::string UserInfoRefusal(const zav::protobuf::UserInfo& userInfo, const std::string& startKmUnit);

// A SingleLine custom-data value as the configuration takes it: a text that is no decimal number counts as 0.
int SingleLineValue(const std::string& text);
