#include "MeasurementSummary.h"

#include "processing/Domain.h"
#include "storage/Loader.h"
#include "storage/fields/LoaderField.h"
#include "trolley/TVKDataModel.h"

#include "core/DataVectorBuffer.h"
#include "core/ZavException.h"
#include "model/Signal.h"
#include "model/SignalDataHandler.h"

#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>

#include <cstring>

namespace {

CDomain* MainDomain(CTVKDataModel& model)
{
    for (int i = 0; i < model.Domains.count; ++i) {
        auto* domain = dynamic_cast<CDomain*>(model.Domains.items[i]);
        if (domain != nullptr && domain->GetLoader() != nullptr)
            return domain;
    }
    throw ZavLoaderException("MeasurementSummary - the evaluation chain has no loader");
}

// The stored track position of the record, in metres.
double TrackOf(CTVKDataModel& model, const CDataVector* record)
{
    CSignal* track = model.FindSignal("ln");
    CSignalDataHandler* handler = track != nullptr ? track->GetDataHandler() : nullptr;
    double metres = 0.0;
    if (record == nullptr || handler == nullptr || record->GetData() == nullptr ||
        handler->GetValueOffset() + static_cast<int>(sizeof(metres)) > record->GetSize())
        return metres;
    std::memcpy(&metres, record->GetDataAt(handler->GetValueOffset()), sizeof(metres));
    return metres;
}

}  // namespace

MeasurementSummary MeasurementSummary::Read(const std::string& dataFolder, const std::string& measurementFolder)
{
    CTVKDataModel model;
    model.SetRunMode(EVAL);
    model.SetRootDir(dataFolder);
    model.Init();
    model.LoadCfgZav();
    model.SetMeasurementDir(Poco::Path(measurementFolder).absolute().toString());
    CDomain* domain = MainDomain(model);
    if (!domain->Open())
        throw ZavLoaderException("MeasurementSummary - the measurement could not be opened");

    MeasurementSummary summary;
    CLoader* loader = domain->GetLoader();
    summary.steps = loader->GetRecordCount();
    for (int i = 0; i < loader->GetFieldCount(); ++i) {
        const CLoaderField* field = loader->GetField(i);
        // The chain knows more signals than a measurement stores: only the files on disk are listed.
        if (field != nullptr && Poco::File(field->GetFileName()).exists())
            summary.records.emplace_back(Poco::Path(field->GetFileName()).getFileName(), field->GetRecordCount());
    }
    if (summary.steps > 0) {
        domain->Load(summary.steps - 1);
        summary.trackMetres = TrackOf(model, domain->GetDataBuffer()->Get(summary.steps - 1));
    }
    const CDataVectorBuffer* events = model.GetEventBuffer();
    summary.events = events != nullptr ? events->GetLast() - events->GetFirst() + 1 : 0;
    domain->Close();
    return summary;
}

std::string MeasurementSummary::Text() const
{
    std::string text = Poco::format("track %s m (the last step's position), %d steps, %d events\n", Poco::NumberFormatter::format(trackMetres, 2),
                                    steps, events);
    for (const auto& stream : records)
        text += Poco::format("  %6d records  %s\n", stream.second, stream.first);
    return text;
}
