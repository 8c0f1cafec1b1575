// An opened measurement's one-value signals served over one GUI connection, as an evaluator's GUI draws them:
// each signal over its whole length, one request a signal. A connection serves only the signals that its own
// last measurement info listed, so each connection asks for the info before it asks for signals.
#pragma once

#include "CoreOperator.h"

#include "messages/CommonApp.pb.h"

#include <string>

// The measurement info of the opened measurement; false, saying so, when it did not come.
bool AskMeasurementInfo(CoreOperator& gui, zav::protobuf::ResponseMeasurementInfo& info);

// Every one-value signal of the info over all its steps. False, saying so and naming the connection, when an
// answer did not come or lacked steps: a figure of answers that hold less than was asked measures nothing.
// servedSignals: the signals served.
bool ServeSignals(CoreOperator& gui, const zav::protobuf::ResponseMeasurementInfo& info,
                  const std::string& connection, int& servedSignals);
