#include "MeasurementSummary.h"

#include "processing/Domain.h"
#include "storage/Loader.h"
#include "storage/fields/LoaderField.h"
#include "storage/fields/LoaderSignal.h"
#include "trolley/TVKDataModel.h"

#include "core/DataFolders.h"
#include "core/DataTypeInfo.h"
#include "core/DataVectorBuffer.h"
#include "core/NormalPath.h"
#include "core/ZavException.h"
#include "datafiles/DataFile.h"
#include "model/Signal.h"
#include "model/ZAVNotification.h"
#include "model/SignalDataHandler.h"

#include <Poco/AutoPtr.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/Path.h>

#include <cerrno>
#include <cmath>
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

// A stored signal whose values are floating-point numbers: only these can hold NaN, the mark of a step at
// which the signal had no value (a camera that saw no rail, a GPS without fix).
struct FloatingStream {
    std::string fileName;
    const CSignalDataHandler* handler;
    int notANumber;
};

bool IsNotANumberAt(const CDataVector& record, const CSignalDataHandler& handler, uint32_t element)
{
    const int32_t type = handler.GetValueType();
    const uint32_t size = type == VALUE_FLOAT64 ? sizeof(double) : sizeof(float);
    const int32_t offset = handler.GetValueOffset() + static_cast<int32_t>(element * size);
    if (record.GetData() == nullptr || offset + static_cast<int32_t>(size) > record.GetSize())
        return false;
    if (type == VALUE_FLOAT64) {
        double value = 0.0;
        std::memcpy(&value, record.GetDataAt(offset), sizeof(value));
        return std::isnan(value);
    }
    float value = 0.0f;
    std::memcpy(&value, record.GetDataAt(offset), sizeof(value));
    return std::isnan(value);
}

// A stored file of the measurement and the field that read it.
struct StoredFile {
    std::string fileName;
    const CLoaderField* field;
};

// The files of the loader's fields that are on disk. The chain knows more signals than a measurement stores: a
// field whose file the loader's open took (a file the header says is stored, by its path in the measurement's
// folder) is looked at, and one that its open left out as missing is not listed. A look that fails for another
// reason than the file's absence ends the summary naming the file and the system's reason: the file may be there,
// and a list without it, or without its figures, would say otherwise. Each file is looked at once.
std::vector<StoredFile> StoredFilesOf(const CLoader& loader)
{
    std::vector<StoredFile> stored;
    for (int i = 0; i < loader.GetFieldCount(); ++i) {
        const CLoaderField* field = loader.GetField(i);
        if (field == nullptr)
            continue;
        const std::string fileName = Poco::Path(field->GetFileName()).getFileName();
        // A field whose file the open did not take keeps the bare name of its file, which names no file here.
        if (fileName.empty() || field->GetFileName() == fileName || !DataFile::IsThere(field->GetFileName()))
            continue;
        stored.push_back({fileName, field});
    }
    return stored;
}

std::vector<FloatingStream> FloatingStreamsOf(const std::vector<StoredFile>& files)
{
    std::vector<FloatingStream> streams;
    for (const StoredFile& file : files) {
        const auto* field = dynamic_cast<const CLoaderSignal*>(file.field);
        const CSignal* signal = field != nullptr ? field->GetSignal() : nullptr;
        const CSignalDataHandler* handler = signal != nullptr ? signal->GetDataHandler() : nullptr;
        if (handler == nullptr)
            continue;
        if (handler->GetValueType() == VALUE_FLOAT64 || handler->GetValueType() == VALUE_FLOAT32)
            streams.push_back({file.fileName, handler, 0});
    }
    return streams;
}

// Loads every stored step and counts, per floating-point signal, the values that are NaN.
std::map<std::string, int> CountNotANumbers(CDomain& domain, int steps, const std::vector<StoredFile>& files)
{
    std::vector<FloatingStream> streams = FloatingStreamsOf(files);
    for (int step = 0; step < steps && !streams.empty(); ++step) {
        domain.Load(step);
        const CDataVector* record = domain.GetDataBuffer()->Get(step);
        if (record == nullptr)
            continue;
        for (FloatingStream& stream : streams)
            for (uint32_t element = 0; element < stream.handler->GetValueCount(); ++element)
                stream.notANumber += IsNotANumberAt(*record, *stream.handler, element) ? 1 : 0;
    }
    std::map<std::string, int> counts;
    for (const FloatingStream& stream : streams)
        counts[stream.fileName] = stream.notANumber;
    return counts;
}

// Every form /input takes (a measurement's name, data/<name>, an absolute path), then a relative path from
// the working directory, which the summary has always taken; a name of neither is refused in /input's words.
std::string FindMeasurement(CDataModel& model, const std::string& name)
{
    try {
        return model.FindStoredMeasurement(name);
    } catch (const Poco::FileNotFoundException&) {
        if (!name.empty() && name[0] != '/') {
            try {
                return model.FindStoredMeasurement(Poco::Path(name).absolute().toString());
            } catch (const Poco::FileNotFoundException&) {
            }
        }
        throw;
    }
}

// A folder that cannot serve as a data folder is refused in plain words, as the core's start refuses it, before
// the configuration's loader would report a missing file in the terms of an XML element: the first folder of
// the layout that is missing, or the configuration that is not there or cannot be read.
void RefuseAnUnusableDataFolder(const std::string& root)
{
    int error = 0;
    const std::string unusable = WhyWorkDirsUnusable(root, EVAL, &error);
    if (!unusable.empty() && error == ENOENT)
        throw Poco::FileNotFoundException(Poco::format("The data folder %s is not valid! %s", root, unusable));
    if (!unusable.empty())
        throw Poco::ReadFileException(Poco::format("The data folder %s is not valid! %s", root, unusable));
    const std::string configuration = GetCfgZavPath(root, EVAL);
    try {
        DataFile::OpenToRead(configuration);
    } catch (const Poco::FileNotFoundException&) {
        throw Poco::FileNotFoundException(
            Poco::format("%s, the configuration the data folder's measurements are read with", configuration));
    }
}

// Runs a read of the stored measurement; a file that is there and could not be opened or read (a read that failed,
// an open that failed for any reason but its absence, a FIFO or a directory under its name) ends the summary in the
// read's own words, the file and the cause, which the chain's wrappers around it would hide. Any other failure is
// told as the loaders tell it, after the words of what was read.
template <typename Reading>
void ReadStored(const std::string& what, Reading reading)
{
    try {
        reading();
    } catch (const Poco::Exception& e) {
        if (const Poco::Exception* unread = DataFile::UnreadFileIn(e))
            unread->rethrow();
        throw ZavLoaderException(Poco::format("MeasurementSummary - %s: %s", what, e.displayText()));
    }
}

// The measurement's header.xml, loaded as an open or a replay of the measurement loads it: the signals' calibration
// as it was recorded. A folder whose header.xml is missing, no file, unreadable or no XML has no figures to give.
void LoadHeader(CTVKDataModel& model, const std::string& folder)
{
    const std::string header = folder + "/header.xml";
    try {
        model.LoadStoredHeaderXml(header, [&header] { return DataFile::ReadWhole(header); });
    } catch (const Poco::Exception& e) {
        // Told as the evaluation core tells it: a step of the load wraps the words that say what is wrong (a limit's
        // constant, its value and unit) in its own, which say only that the step failed.
        throw ZavLoaderException(Poco::format("MeasurementSummary - Read - cannot load header.xml of %s: %s", folder,
                                              CDataModel::MessageForNotification(e)));
    }
}

// What the model told the operator from the notification of that index on, each as the log writes it: the words,
// then the details behind a line end and a tab.
std::vector<std::string> ToldSince(const CDataModel& model, int first)
{
    std::vector<std::string> told;
    for (int i = first; i < model.GetNotificationCount(); ++i) {
        const Poco::AutoPtr<CZAVNotification> notification = model.GetNotification(i);
        if (notification.isNull())
            continue;
        std::string text = notification->GetText();
        for (const std::string& detail : {notification->GetDetail(), notification->GetTechnicalDetail()})
            if (!detail.empty())
                text += "\n\t" + detail;
        told.push_back(text);
    }
    return told;
}

}  // namespace

MeasurementSummary MeasurementSummary::Read(const std::string& dataFolder, const std::string& measurementFolder)
{
    CTVKDataModel model;
    model.SetRunMode(EVAL);
    // As the core takes its /appdata_path: a relative one from the working directory.
    const std::string root = NormalPath::Absolute(dataFolder);
    RefuseAnUnusableDataFolder(root);
    model.SetRootDir(root);
    model.Init();
    model.LoadCfgZav();
    const std::string folder = FindMeasurement(model, measurementFolder);
    model.SetMeasurementDir(folder);
    LoadHeader(model, folder);
    CDomain* domain = MainDomain(model);
    CLoader* loader = domain->GetLoader();
    // A damaged file is listed as the evaluator sees it; a file that could not be opened or read has no figures to
    // give.
    loader->SetFailedReadsFailTheStart(true);
    const int toldBefore = model.GetNotificationCount();
    ReadStored("cannot open " + folder, [domain] {
        if (!domain->Open())
            throw ZavLoaderException("the evaluation chain did not open it");
    });
    // The operator's notes, read as the evaluation core's open reads them: notes that cannot be read are told in
    // the open's words. They change no figure.
    model.LoadMeasurementNotes();

    MeasurementSummary summary;
    summary.steps = loader->GetRecordCount();
    const std::vector<StoredFile> files = StoredFilesOf(*loader);
    for (const StoredFile& file : files)
        summary.records.emplace_back(file.fileName, file.field->GetRecordCount());
    ReadStored("Read - cannot read " + folder, [&] {
        summary.notANumbers = CountNotANumbers(*domain, summary.steps, files);
        if (summary.steps > 0) {
            domain->Load(summary.steps - 1);
            summary.trackMetres = TrackOf(model, domain->GetDataBuffer()->Get(summary.steps - 1));
        }
    });
    const CDataVectorBuffer* events = model.GetEventBuffer();
    // An empty buffer holds no event, whichever way it was emptied (both its ends -1 after a reset).
    summary.events = events != nullptr && events->GetLast() >= 0 ? events->GetLast() - events->GetFirst() + 1 : 0;
    summary.damage = ToldSince(model, toldBefore);
    domain->Close();
    return summary;
}

std::string MeasurementSummary::Text() const
{
    std::string text = Poco::format("track %s m (the last step's position), %d steps, %d events\n", Poco::NumberFormatter::format(trackMetres, 2),
                                    steps, events);
    text += "  records     NaN  file\n";
    for (const auto& stream : records) {
        const auto counted = notANumbers.find(stream.first);
        const std::string nan = counted != notANumbers.end() ? std::to_string(counted->second) : "-";
        text += Poco::format("  %7d  %6s  %s\n", stream.second, nan, stream.first);
    }
    return text;
}
