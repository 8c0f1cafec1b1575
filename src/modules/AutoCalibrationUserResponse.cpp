#include "AutoCalibrationUserResponse.h"

#include "core/ErrorBox.h"
#include "datafiles/DataFile.h"
#include "model/DataModel.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

std::string CAutoCalibrationUserResponse::Accept(const std::string& answer)
{
    Poco::Logger::get("ZavLogger").information(Poco::format("Autocalibration -> '%s'", answer));
    if (answer.find(kAcceptAnswer) == std::string::npos || GetDataModel() == nullptr)
        return "";
    // The result becomes cfg_zav.xml as every save does: read back by the cores' loader first, then put in
    // place whole, so that a core killed meanwhile leaves the old file.
    try {
        GetDataModel()->ReplaceCfgZav(GetDataModel()->GetCfgZavPath(), DataFile::ReadWhole(GetData()));
    } catch (const Poco::Exception& e) {
        return FormatPocoExceptionBox(e, "Autocalibration - Cannot modify CFG_ZAV.xml file after calibration!");
    }
    return "";
}
