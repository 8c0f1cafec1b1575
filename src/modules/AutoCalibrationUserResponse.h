// The operator's decision on an auto-calibration result: the request carries the HTML report as its
// message and the path of the result file (a complete cfg_zav.xml with the settled coefficients) as its
// data. Accepting copies the result file over cfg_zav.xml; any other answer leaves cfg_zav.xml alone.
#pragma once

#include "model/UserResponse.h"

#include <string>

class CAutoCalibrationUserResponse : public CUserResponse {
public:
    static constexpr const char* kName = "AUTOCALIB";
    static constexpr const char* kAcceptAnswer = "acceptAutoCalibrationResult";

    CAutoCalibrationUserResponse(CDataModel* dataModel, const std::string& name) : CUserResponse(dataModel, name) {}
    ~CAutoCalibrationUserResponse() override = default;

    // The report and the result path.
    void SetMessage(const std::string& message) { SetRequestText(message); }
    std::string GetMessage() const { return GetRequestText(); }
    void SetData(const std::string& data) { SetDetailText(data); }
    std::string GetData() const { return GetDetailText(); }

    // Empty on success, else the error report for the GUI.
    virtual std::string Accept(const std::string& answer);
    // The GUI server hands the answer over here.
    std::string Respond(const std::string& answer) override { return Accept(answer); }
};
