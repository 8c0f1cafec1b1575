// The trolley's limit table "TVKLimits": eight measured quantities, each with three levels whose lower and
// upper limits are constants of the configuration. It is rebuilt after every configuration load, so the
// table always follows the constants in force.

#include "TVKDataModel.h"
#include "TVKNumericValues.h"

#include "model/DomainBase.h"
#include "model/LimitSignalDesc.h"
#include "model/Limits.h"
#include "model/Signal.h"

#include "core/ZavException.h"

#include <Poco/Format.h>

#include <memory>

namespace {

const char* const kLimitTableName = "TVKLimits";
const int32_t kLimitLevelCount = 3;

}  // namespace

void CTVKDataModel::InitLimits()
{
    try {
        if (GetLimits() == nullptr)
            CreateLimits();
        CLimits* limits = GetLimits();
        limits->Reset();
        limits->Init(this, kLimitTableName);
        for (const S_TVKLimitedSignal& limited : kTVKLimitedSignals) {
            const char* symbol = limited.symbol;
            CSignal* signal = FindSignal(symbol);
            CDomainBase* domain = FindDomainOfSignal(signal);
            // Every chain puts the main catalogue into the domain "TVK"; a signal outside any domain means the
            // chain was not built, and a limit without its domain would be checked nowhere.
            if (signal != nullptr && domain == nullptr)
                throw ZavLogicException(
                    Poco::format("TVKDataModel::InitLimits - Signal '%s' belongs to no domain!", std::string(symbol)));
            auto descriptor = std::make_unique<CLimitSignalDesc>();
            // A missing signal is refused here, by the descriptor.
            descriptor->Init(signal, domain != nullptr ? domain->GetName() : "", false, kLimitLevelCount);
            CLimitSignalDesc* added = descriptor.get();
            limits->AddLimit(added);
            descriptor.release();
            const double lower = GetVariableDouble(TVKLowerLimitName(symbol));
            for (int32_t level = 1; level <= kLimitLevelCount; ++level)
                added->SetLimit(level, false, lower);
            const double upper = GetVariableDouble(TVKUpperLimitName(symbol));
            for (int32_t level = 1; level <= kLimitLevelCount; ++level)
                added->SetLimit(level, true, upper);
        }
    } catch (const Poco::Exception& e) {
        throw ZavModelException("TVKDataModel - InitLimits - error during initialization", e);
    }
}
