// One signal a processing module reads or writes: the symbol the chain's builder gives it, the signal found
// for that symbol when the module starts, and a typed accessor bound to the module's buffer with the
// signal's value size and count. A module declares its slots in one fixed order (inputs first) and binds
// them again at every start, so a signal layout changed between measurements is picked up.
#pragma once

#include "SignalDataAccessor.h"

#include "core/ObjectCollection.h"
#include "core/ZavException.h"
#include "model/DataModel.h"

#include <Poco/Format.h>

#include <string>

template <typename T>
class CModuleSignalSlot {
public:
    // How a start treats a symbol that matches no signal.
    enum class MissingSignal {
        Raise,            // "Invalid Signal='%s'" (code 1), for the modules that check
        LeaveToAccessor,  // the accessor's binding fails with "... invalid signal 'unknown' handler!"
    };

    void SetSymbol(const std::string& symbol) { m_symbol = symbol; }
    const std::string& GetSymbol() const { return m_symbol; }

    // Finds the first signal of the model whose symbol equals the slot's exactly and binds the accessor to
    // the buffer and that signal (which checks the value type).
    void Bind(CDataModel& model, CDataVectorBuffer* buffer, MissingSignal missing = MissingSignal::LeaveToAccessor)
    {
        m_signal = nullptr;
        for (int i = 0; i < model.Signals.count && m_signal == nullptr; ++i)
            if (model.Signals.items[i] != nullptr && model.Signals.items[i]->GetSymbol() == m_symbol)
                m_signal = model.Signals.items[i];
        if (m_signal == nullptr && missing == MissingSignal::Raise)
            throw ZavDataModuleException(Poco::format("Invalid Signal='%s'", m_symbol), 1);
        m_accessor.Init(buffer, m_signal);
        CSignalDataHandler* handler = m_signal->GetDataHandler();
        m_accessor.SetValueSize(static_cast<int32_t>(handler->GetValueSize()));
        m_accessor.SetValueCount(static_cast<int32_t>(handler->GetValueCount()));
    }

    CSignal* GetSignal() const { return m_signal; }
    CSignalDataAccessor<T>& Accessor() { return m_accessor; }
    const CSignalDataAccessor<T>& Accessor() const { return m_accessor; }
    int32_t GetValueSize() const { return m_accessor.GetValueSize(); }
    int32_t GetValueCount() const { return m_accessor.GetValueCount(); }

private:
    std::string m_symbol;
    CSignal* m_signal = nullptr;
    CSignalDataAccessor<T> m_accessor;
};
