// The check of the operator's start values before a measurement starts: the name, note, custom data,
// kilometrage direction, orientation and SingleLine of a CommandStartMeasurement all go into the
// measurement's header.xml, and a value that file cannot carry, or that its loader refuses, would leave a
// measurement that never opens again. Such a start is refused with the reason before anything is stored.
#pragma once

#include "messages/CommonApp.pb.h"

#include <string>

// Why the start cannot be taken, or empty when it can. A reason quotes a custom-data key only when the key
// itself is fit to be stored.
std::string UserInfoRefusal(const zav::protobuf::UserInfo& userInfo);

// A SingleLine custom-data value as the configuration takes it: a text that is no decimal number counts as 0.
int SingleLineValue(const std::string& text);
