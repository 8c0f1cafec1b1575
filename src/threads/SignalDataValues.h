// The values a SignalData carries, counted, measured and cut from the front or the back whatever form its type
// gives them (one entry of its one repeated value field per encoded record), so that an answer can be made
// to start later or to end sooner than it was begun.
#pragma once

#include "messages/CommonApp.pb.h"

#include <cstddef>

namespace SignalDataValues {

// The entries of all value fields together (a SignalData fills only the one of its type).
int Count(const zav::protobuf::SignalData& data);
// Removes the first count entries of the value fields, in field order.
void DropFirst(zav::protobuf::SignalData& data, int count);
// Removes the last count entries of the value fields.
void DropLast(zav::protobuf::SignalData& data, int count);
// The bytes that the entries from the first-th on add to the serialised message (tags and lengths included).
std::size_t EncodedBytesFrom(const zav::protobuf::SignalData& data, int first);

}  // namespace SignalDataValues
