/*
 * Maps each card sample to a position by multiplying its index by the step, so a position converts
 * back to a sample index by division and rounding. When a run stops, the cursor and the domain
 * start are compared with the run's newest card sample. If samples were left unexamined or steps
 * unmade, the stretch between them is described in the log, and in a notification too if steps are
 * missing. That report reads the state of the run before the base class stops it.
 */
#include "TVKTmResampler.h"
#include "UnreachedSamples.h"

#include "core/TextFormat.h"
#include "model/DataModel.h"
#include "model/ZAVNotification.h"

#include <Poco/Format.h>
#include <Poco/Message.h>
#include <Poco/NumberFormatter.h>

#include <algorithm>
#include <cmath>

namespace {
const int32_t kRuntimeVariable = 3;
}

CTVKTmResampler::CTVKTmResampler() : CDeviceResampler("TVKTmResampler", "TVKTmResamper") {}

void CTVKTmResampler::SetIrcSignals(const std::string& left, const std::string& right)
{
    SetIrcSignalPairs(left, left, right, right);
}

void CTVKTmResampler::TransferGuiData(int sample, int kind)
{
    if (GetGuiDataBuffer() != nullptr)
        TransferProcess(GetGuiDataBuffer(), sample, sample, kind, false);
}

void CTVKTmResampler::Stop()
{
    const int runNewest = NewestCardSampleOfRun();
    // Two separate shortfalls count: card samples the cursor has not reached, and steps still
    // unmade although the cursor has reached the newest sample.
    if (IsStarted() && (m_cursor < runNewest || StepsCompletedNotMade(runNewest) > 0))
        TellStepsNotMade(runNewest);
    CDeviceResampler::Stop();
}

int CTVKTmResampler::StepsCompletedNotMade(int runNewest) const
{
    // Each sample completes the step of the one before it; in a pause none is completed, and those pending before
    // it wait still.
    if (IsPaused())
        return GetPendingDomains();
    // Rounding absorbs the floating-point error of the division. With a step of 0.5 and a domain
    // start of 2.0 the first unmade step is 4; a cursor at 7 has completed steps 4, 5 and 6, which
    // gives 3.
    const auto firstNotMade = static_cast<int>(std::llround(GetDomainStart() / GetStep()));
    return std::max(0, std::min(m_cursor, runNewest) - firstNotMade);
}

void CTVKTmResampler::TellStepsNotMade(int runNewest)
{
    // The commands accepted before the stop, which the data thread may not have taken yet: the samples taken while
    // paused make no step in any case.
    TakeAcceptedCommands();
    // The cursor is capped at the run's newest sample, so the unreached range starts at most one
    // past the end and is then empty.
    const int lastExamined = std::min(m_cursor, runNewest);
    const CUnreachedSamples unreached(lastExamined + 1, runNewest, IsPaused(), WaitingCommands());
    const CLaterSampleStretch::Stretch notMade{GetDomainStart(), SampleDomainValue(runNewest + 1),
                                               StepsCompletedNotMade(runNewest) + unreached.MovingSamples()};
    const std::string stretch = StretchText(notMade);
    const std::string paused =
        unreached.PausedSamples() == 0
            ? std::string()
            : Poco::format(" (the %d card samples taken while paused among them store nothing in any case)",
                           unreached.PausedSamples());
    const std::string detail = "TVKTmResampler::Stop - the steps " + stretch + paused +
                               " were taken before the stop was accepted, and the data thread had not made them "
                               "when the stop had to close the run";
    // With no steps missing, the remaining samples were taken while paused, so a log notice is
    // enough and the operator gets no notification.
    if (notMade.steps == 0) {
        LogAt(Poco::Message::PRIO_NOTICE, [&] { return detail; });
        return;
    }
    LogAt(Poco::Message::PRIO_WARNING, [&] { return detail; });
    GetDataModel()->AddNotification("The calibration ends before the card's place at the stop: the steps " + stretch +
                                        paused + " could not be processed in time and are not stored.",
                                    kNotificationWarning, "", "");
}

double CTVKTmResampler::SampleDomainValue(int sampleIndex)
{
    return static_cast<double>(sampleIndex) * GetStep();
}

void CTVKTmResampler::SetTrackPosition(double value, int64_t domainIndex, double domainStart)
{
    GetDataModel()->SetDistance(value);
    GetDataModel()->SetDistanceSample(static_cast<int>(domainIndex), domainStart);
}

void CTVKTmResampler::PublishVariables()
{
    CDataModel* model = GetDataModel();
    model->SetVariable("TVKResamplingSignal", GetResamplingSignal(), "", kRuntimeVariable);
    model->SetVariable("TVKSamplingStep", TextFormat::FormatDouble(GetStep()), GetUnit(), kRuntimeVariable);
    model->SetVariable("TVKResamplingGroup", GetDomainName(), "", kRuntimeVariable);
}

std::string CTVKTmResampler::StretchText(const CLaterSampleStretch::Stretch& stretch) const
{
    // Each step holds one card sample: the step of sample i starts at i times the step.
    const auto sampleAt = [this](double value) { return static_cast<int64_t>(std::llround(value / GetStep())); };
    const int64_t first = sampleAt(stretch.from);
    // The stretch ends where the step after its last one starts, hence the minus one: an end at
    // 3509 steps gives 3508 as the last sample.
    const int64_t last = sampleAt(stretch.to) - 1;
    const std::string steps = stretch.steps == 1 ? std::string("1 step") : std::to_string(stretch.steps) + " steps";
    const auto seconds = [this](int64_t sample) {
        // The index divided by the card's frequency gives the time: at 250 samples per second,
        // sample 3503 reads 14.01 s.
        return Poco::NumberFormatter::format(static_cast<double>(sample) / GetFrequency(), 2) + " s";
    };
    const std::string samples = Poco::format("of the card samples %s to %s", std::to_string(first), std::to_string(last));
    // The negated test also catches a NaN frequency; the times are then left out and nothing is
    // divided by it.
    if (!(GetFrequency() > 0.0))
        return Poco::format("%s (%s)", samples, steps);
    return Poco::format("%s (%s, %s to %s into the run)", samples, steps, seconds(first), seconds(last));
}
