/*
 * Counts and lists the channels of a card by walking its data layout and looking up the signal
 * behind each entry. CountChannels and GetChannelList hand a visitor to ForEachChannel, which
 * picks the signals by device name and channel source. The sample size is computed from the same
 * counts, so layout, data model and signals must be in place before it is asked for.
 */
#include "BrxDevice.h"

#include "DataModelAccess.h"
#include "Signal.h"

#include "core/DataVectorInfo.h"
#include "core/ZavException.h"

#include <Poco/Format.h>

void CBrxDevice::SetDataModel(CDataModelAccess* dataModel)
{
    if (dataModel == nullptr)
        throw ZavLogicException("BrxDevice - Invalid DataModel handler!");
    m_dataModel = dataModel;
}

template <typename Visit>
bool CBrxDevice::ForEachChannel(const std::string& source, Visit visit) const
{
    const CDataVectorInfo* layout = GetDataLayout();
    if (layout == nullptr)
        return true;
    for (int i = 0; i < layout->GetCount(); ++i) {
        const CDataHandler* handler = layout->GetAt(i);
        if (handler == nullptr)
            continue;
        const std::string symbol = handler->GetSymbol();
        CSignal* signal = m_dataModel != nullptr ? m_dataModel->FindSignal(symbol) : nullptr;
        // Checked before the device and source are compared, so an unknown symbol raises whichever
        // source is asked for. A data model that was not set ends here too.
        if (signal == nullptr)
            throw ZavCfgException(Poco::format("BrxDevice - Signal '%s' - unknown", symbol));
        if (signal->GetDeviceName() == GetName() && signal->GetChanSource() == source && !visit(*signal))
            return false;
    }
    return true;
}

int CBrxDevice::CountChannels(const std::string& source) const
{
    int count = 0;
    ForEachChannel(source, [&count](const CSignal&) {
        ++count;
        return true;
    });
    return count;
}

bool CBrxDevice::GetChannelList(uint8_t* out, uint8_t max) const
{
    int written = 0;
    // Nothing is written beyond max entries, not even for max 0.
    const auto append = [&](const CSignal& signal) {
        if (written >= max)
            return false;
        out[written++] = static_cast<uint8_t>(signal.GetChanNum() & 0xFF);
        // Stops at the entry that fills the list: with max 4 and exactly 4 channels, all are
        // written and the answer is false.
        return written < max;
    };
    for (const char* source : {"ad", "irc", "dig", "dog"}) {
        if (!ForEachChannel(source, append))
            return false;
    }
    return true;
}

// With the value sizes of this class, 8 "ad", 2 "irc", 1 "dog" and 3 "dig" channels give 16 + 4 +
// 1 + 3 = 24 bytes.
int CBrxDevice::GetSampleSize() const
{
    return GetIrcValueSize() * CountIrcChannels() + GetAdValueSize() * CountAdChannels() + CountDogChannels() +
           CountDigChannels();
}
