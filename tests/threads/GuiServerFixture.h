// A GUI server on 127.0.0.1 with a system-chosen port, serving a trolley model in HwStandBy.
#pragma once

#include "FakeGuiClient.h"
#include "GuiTestModel.h"
#include "LogLines.h"

#include "threads/GuiServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace guitest {

class GuiServerTest : public ::testing::Test {
protected:
    explicit GuiServerTest(RunMode mode = MEAS) : m_world(mode) {}
    void SetUp() override { server.Start(&Model(), Poco::Net::SocketAddress("127.0.0.1", 0)); }
    void TearDown() override { server.Stop(); }

    GuiTestModel& Model() { return m_world.model; }
    std::unique_ptr<FakeGuiClient> Connect() { return std::make_unique<FakeGuiClient>(server.GetAddress()); }

    LogLines log;

private:
    ModelInFolder m_world;

protected:
    CGuiServer server;
};

}  // namespace guitest
