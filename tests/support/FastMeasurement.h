// A measurement core on the fast trolley, measuring, with the operator's GUI linked: how the tests that read a
// running measurement from several GUIs begin.
#pragma once

#include "CoreDataFolder.h"
#include "CoreProcess.h"
#include "FastTrolley.h"
#include "GuiOperator.h"

#include <memory>
#include <string>

namespace realcore {

class FastMeasurement {
public:
    // Makes the folder's trolley fast, starts the core on it and a continuous measurement; Fault() tells why it
    // did not get so far, and nothing more is started then.
    explicit FastMeasurement(const CoreDataFolder& folder) : m_fault(MakeFolderTrolleyFast(folder))
    {
        if (!m_fault.empty())
            return;
        m_core = std::make_unique<CoreProcess>(folder, "/meas");
        m_operator = std::make_unique<GuiOperator>(*m_core);
        if (!m_operator->IsConnected()) {
            m_fault = "the operator's GUI did not connect; the core's output:\n" + m_core->Output();
            return;
        }
        m_operator->HwUp();
        m_operator->StartMeasurement();
    }

    // "" while the measurement runs as started.
    const std::string& Fault() const { return m_fault; }
    CoreProcess& Core() { return *m_core; }
    GuiOperator& Operator() { return *m_operator; }

private:
    std::string m_fault;
    std::unique_ptr<CoreProcess> m_core;
    // Declared after the core: the GUI ends its link before the core is ended.
    std::unique_ptr<GuiOperator> m_operator;
};

}  // namespace realcore
