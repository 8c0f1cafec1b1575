#include "Calibration.h"

#include "core/ZavException.h"
#include "model/CalibrationChannelDesc.h"
#include "model/CalibrationTypeKQ.h"
#include "model/Channel.h"
#include "model/DataModel.h"
#include "model/DomainBase.h"
#include "model/Segment.h"
#include "model/Signal.h"

#include <Poco/Format.h>

#include <memory>

CCalibration::~CCalibration()
{
    Reset();
}

void CCalibration::Reset()
{
    m_dataModel = nullptr;
    m_segment = nullptr;
    m_segmentName.clear();
    m_calibrationName.clear();
    m_date.clear();
    m_note.clear();
    DeleteChannels();
}

void CCalibration::DeleteChannels()
{
    for (CCalibrationChannelDesc* channel : m_channels)
        delete channel;
    m_channels.clear();
}

bool CCalibration::Init(CDataModel* dataModel, const std::string& segmentName, const std::string& calibrationName,
                        const std::string& date, const std::string& note)
{
    if (dataModel == nullptr)
        throw ZavLogicException("CCalibration::Init - invalid DataModel handler!");
    m_dataModel = dataModel;
    m_segmentName = segmentName;
    m_calibrationName = calibrationName;
    m_date = date;
    m_note = note;

    m_segment = nullptr;
    for (int i = 0; i < dataModel->Segments.count && m_segment == nullptr; ++i) {
        CSegment* segment = dataModel->Segments.items[i];
        if (segment != nullptr && segment->GetName() == segmentName)
            m_segment = segment;
    }
    if (m_segment == nullptr)
        throw ZavRuntimeException(Poco::format("CCalibration::Init - Segment='%s' - unknown segment!", segmentName));

    if (m_calibrationName.empty()) {
        m_calibrationName = m_segment->GetUsedCalibration();
        m_date = m_segment->GetDate();
        m_note = m_segment->GetNote();
    }
    CreateChannelList();
    return true;
}

bool CCalibration::IsCalibratable(const CSignal& signal)
{
    const CChannel* channel = signal.GetChannel();
    return channel != nullptr && dynamic_cast<CCalibrationTypeKQ*>(channel->GetCalibration()) != nullptr;
}

void CCalibration::CreateChannelList()
{
    // A second Init builds the list anew instead of appending to the previous one.
    DeleteChannels();
    const auto& signals = m_dataModel->Signals;
    for (int i = 0; i < signals.count; ++i) {
        CSignal* signal = signals.items[i];
        if (signal == nullptr || !m_dataModel->IsSignalInSegment(signal, m_segment) || !signal->HasChannel() ||
            !IsCalibratable(*signal))
            continue;
        auto channel = std::make_unique<CCalibrationChannelDesc>();
        channel->Init(signal);
        CDomainBase* domain = m_dataModel->FindDomainOfSignal(signal);
        channel->SetDataBuffer(domain != nullptr ? domain->GetDataBuffer() : nullptr);
        m_channels.push_back(channel.release());
    }
}

CCalibrationChannelDesc* CCalibration::GetCalibChannelDesc(const std::string& symbol) const
{
    for (CCalibrationChannelDesc* channel : m_channels)
        if (channel->GetSymbol() == symbol)
            return channel;
    throw ZavLogicException(Poco::format("CCalibration::GetCalibChannelDesc - Signal='%s' - unknown channel!", symbol));
}
