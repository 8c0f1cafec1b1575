#include "AutoCalibrationUserResponse.h"

#include "core/ErrorBox.h"
#include "model/DataModel.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>

std::string CAutoCalibrationUserResponse::Accept(const std::string& answer)
{
    Poco::Logger::get("ZavLogger").information(Poco::format("Autocalibration -> '%s'", answer));
    if (answer.find(kAcceptAnswer) == std::string::npos || GetDataModel() == nullptr)
        return "";
    try {
        GetDataModel()->BackupFile(GetData(), GetDataModel()->GetCfgZavPath());
    } catch (const Poco::Exception& e) {
        return FormatPocoExceptionBox(e, "Autocalibration - Cannot modify CFG_ZAV.xml file after calibration!");
    }
    return "";
}
