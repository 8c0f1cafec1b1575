// The values a SignalData carries, counted and cut from the front whatever form its type gives them (one
// entry of its one repeated value field per encoded record), so that an answer can be made to start later
// than it was begun.
#pragma once

#include "messages/CommonApp.pb.h"

namespace SignalDataValues {

// The entries of all value fields together (a SignalData fills only the one of its type).
int Count(const zav::protobuf::SignalData& data);
// Removes the first count entries of the value fields, in field order.
void DropFirst(zav::protobuf::SignalData& data, int count);

}  // namespace SignalDataValues
