// What a request that the core refuses must leave as it was: every byte of every file in the data folder,
// and what a GUI sees of the core (the state, the measurement it names, the last measurement's path, the
// opened measurement, the calibration). A test takes a view before the request and one after, and compares.
#pragma once

#include "CalibrationGui.h"
#include "CoreDataFolder.h"
#include "GuiOperator.h"

#include "messages/CalibrationApp.pb.h"
#include "messages/MeasurementApp.pb.h"
#include "messages/OfflineApp.pb.h"

#include <Poco/DirectoryIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Path.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace realcore {

// Each file of the data folder below its root, with a digest of its bytes. Left out: the log folder, the
// single-instance locks, the harness's own output files of the core, and the folder of the measurement
// that runs (its files grow by themselves).
class DataFolderFiles {
public:
    static std::map<std::string, std::string> Take(const CoreDataFolder& folder, const std::string& runningMeasurement)
    {
        std::map<std::string, std::string> files;
        const std::string skipped = runningMeasurement.empty() ? "" : "data/" + runningMeasurement;
        Collect(folder.Root(), "", skipped, files);
        return files;
    }

private:
    // An entry that goes away while it is listed (a stop cutting, renaming or removing its files) is left out:
    // the folder was in flux, which the next view shows, and a view after a refusal names it as gone.
    static void Collect(const std::string& root, const std::string& relative, const std::string& skipped,
                        std::map<std::string, std::string>& files)
    {
        try {
            for (Poco::DirectoryIterator it(relative.empty() ? root : root + "/" + relative), end; it != end; ++it) {
                const std::string name = relative.empty() ? it.name() : relative + "/" + it.name();
                if (name == "log" || name == "locks" || name == skipped ||
                    (relative.empty() && name.rfind("core-", 0) == 0))
                    continue;
                if (IsFolder(it.path().toString())) {
                    files[name + "/"] = "folder";
                    Collect(root, name, skipped, files);
                } else {
                    std::ifstream file(it.path().toString(), std::ios::binary);
                    if (!file.is_open())
                        continue;
                    std::ostringstream bytes;
                    bytes << file.rdbuf();
                    const std::string text = bytes.str();
                    files[name] = std::to_string(text.size()) + ":" + std::to_string(std::hash<std::string>()(text));
                }
            }
        } catch (const Poco::FileNotFoundException&) {
        } catch (const Poco::PathNotFoundException&) {
        }
    }

    // A link is taken as what it leads to, as the core takes it; false for an entry gone meanwhile.
    static bool IsFolder(const std::string& path)
    {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
};

struct CoreView {
    std::string state;
    std::string measurementName;
    std::string lastMeasurementPath;
    std::string openedMeasurement;
    std::string calibration;
    std::map<std::string, std::string> files;

    // The GUI's part of the view, asked through one connection; the files apart from the running
    // measurement's folder (the measurement the core names while it measures).
    static CoreView Take(GuiOperator& gui, const CoreDataFolder& folder, bool calibrationCore)
    {
        CoreView view;
        pb::ResponseStatus status = gui.Status();
        status.clear_messages();
        view.state = GuiOperator::StateOf(status) + " " + status.ShortDebugString();
        guitest::FakeGuiClient& client = gui.Client();
        view.measurementName = client
                                   .Ask<pb::ResponseMeasurementInfo>(pb::mc_RequestMeasurementInfo,
                                                                     pb::RequestMeasurementInfo(),
                                                                     pb::mc_ResponseMeasurementInfo)
                                   .filename();
        pb::RequestCustomData custom;
        custom.add_keys("LastMeasurementPath");
        const pb::ResponseCustomData data =
            client.Ask<pb::ResponseCustomData>(pb::mc_RequestCustomData, custom, pb::mc_ResponseCustomData);
        view.lastMeasurementPath = data.data_size() > 0 ? data.data(0).value() : "";
        view.openedMeasurement = client
                                     .Ask<pb::ResponseOfflineState>(pb::mc_RequestOfflineState,
                                                                    pb::RequestOfflineState(),
                                                                    pb::mc_ResponseOfflineState)
                                     .openedmeasurement();
        if (calibrationCore)
            view.calibration = CalibrationWithoutLiveValues(client);
        const bool measuring = GuiOperator::StateOf(status) == "Measuring";
        view.files = DataFolderFiles::Take(folder, measuring ? view.measurementName : "");
        return view;
    }

    bool operator==(const CoreView& other) const
    {
        return state == other.state && measurementName == other.measurementName &&
               lastMeasurementPath == other.lastMeasurementPath && openedMeasurement == other.openedMeasurement &&
               calibration == other.calibration && files == other.files;
    }

    // Compares field by field, so that a failure names what the refused request changed.
    void ExpectSame(const CoreView& after, const std::string& request) const
    {
        EXPECT_EQ(state, after.state) << "the state after the refused " << request;
        EXPECT_EQ(measurementName, after.measurementName) << "the measurement named after the refused " << request;
        EXPECT_EQ(lastMeasurementPath, after.lastMeasurementPath) << "the last path after the refused " << request;
        EXPECT_EQ(openedMeasurement, after.openedMeasurement) << "the opened measurement after the refused " << request;
        EXPECT_EQ(calibration, after.calibration) << "the calibration after the refused " << request;
        for (const auto& file : files) {
            const auto found = after.files.find(file.first);
            EXPECT_TRUE(found != after.files.end() && found->second == file.second)
                << file.first << " changed or went with the refused " << request;
        }
        for (const auto& file : after.files)
            EXPECT_TRUE(files.count(file.first) == 1) << file.first << " came with the refused " << request;
    }

private:
    // The calibration status with the channels' live readings left out (they follow the card); k and q stay.
    static std::string CalibrationWithoutLiveValues(guitest::FakeGuiClient& client)
    {
        pb::ResponseCalibrationStatus status = client.Ask<pb::ResponseCalibrationStatus>(
            pb::mc_RequestCalibrationStatus, pb::RequestCalibrationStatus(), pb::mc_ResponseCalibrationStatus);
        status.clear_messages();
        if (status.has_corestaterunning())
            for (pb::BRXChannelValue& channel : *status.mutable_corestaterunning()->mutable_channels()) {
                channel.clear_channelvalue();
                channel.clear_calibratedvalue();
            }
        return CalibrationGui::StateOf(status) + " " + status.ShortDebugString();
    }
};

}  // namespace realcore
